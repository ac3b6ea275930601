// Asset serving on a small real web build: content types, the Brotli round
// trip, the script hashes and the policy they go into.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "shell/app_config.hpp"
#include "shell/asset_encode.hpp"
#include "shell/asset_set.hpp"

namespace pellora::shell {
namespace {
namespace fs = std::filesystem;

// Each test gets a fresh temporary web build: an index.html that loads a module script, two
// scripts (one empty), a stylesheet and a PNG-like file.
class TinyDist : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps separate runs from sharing one directory.
    dir_ = fs::temp_directory_path() / ("pellora-dist-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_ / "assets");
    write("index.html", "<!doctype html><html lang=\"en\"><head><script type=\"module\" crossorigin "
                        "src=\"/assets/index-a.js\"></script></head><body><div id=\"root\"></div></body></html>\n");
    write("assets/index-a.js", "console.log(1)\n");
    write("assets/third-party-notices-b.js", "");
    write("assets/index-c.css", "body{margin:0}\n");
    // Bytes that do not compress, including NUL.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // A fixed seed makes these bytes the same on every run, so png_ can be compared byte for byte
    // after serving.
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) png += static_cast<char>(rng() & 0xFF);
    png_ = png;
    write("assets/128x128-d.png", png);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& rel, const std::string& bytes) {
    // Binary mode keeps the NUL and high bytes unchanged. The temporary stream is flushed and
    // closed at the end of the statement.
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }

  fs::path dir_;
  std::string png_;
};

// encode_directory reads the build and as_asset_set turns the result into the served set. Five
// files are expected: the page plus the four assets.
TEST_F(TinyDist, ServesEveryFileWithItsTypeAndPlainBytes) {
  auto encoded = encode_directory(dir_);
  ASSERT_TRUE(encoded) << encoded.error();
  const AssetSet set = as_asset_set(*encoded);
  ASSERT_EQ(set.files.size(), 5u);

  struct Expect {
    std::string_view path;
    std::string_view mime;
    std::string bytes;
  };
  const Expect expected[] = {
      {"/assets/index-a.js", "text/javascript", "console.log(1)\n"},
      {"/assets/third-party-notices-b.js", "text/javascript", ""},
      {"/assets/index-c.css", "text/css", "body{margin:0}\n"},
      {"/assets/128x128-d.png", "image/png", png_},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.path);
    // The stored form is compressed, so matching the written bytes here, including the empty
    // script, shows serve_asset hands back the plain content.
    auto served = serve_asset(set, e.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->mime, e.mime);
    EXPECT_EQ(served->bytes, e.bytes);
  }
  // The page, under "/" and its own name, with query and fragment ignored.
  for (std::string_view path : {"/", "", "/index.html", "/index.html?x=1#top", "/?q"}) {
    auto served = serve_asset(set, path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->mime, "text/html");
    EXPECT_TRUE(served->bytes.starts_with("<!doctype html>"));
  }
  // Lookups are exact and case-sensitive. A directory path, a traversal, a path without the
  // leading slash and a case variant all fail as NotFound rather than being mapped to a file.
  for (std::string_view path : {"/missing.js", "/assets/", "/../index.html", "index.html", "/ASSETS/index-a.js"}) {
    auto served = serve_asset(set, path);
    ASSERT_FALSE(served) << path;
    EXPECT_EQ(served.error(), ServeError::NotFound);
  }
}

TEST_F(TinyDist, StoresFilesCompressed) {
  // The file is written before encoding so it joins the set. 200000 repeated bytes must shrink
  // below 1000, which shows the brotli field holds the compressed form.
  write("assets/big.js", std::string(200000, 'a'));
  auto encoded = encode_directory(dir_);
  ASSERT_TRUE(encoded);
  for (const EncodedFile& f : encoded->files) {
    if (f.path == "/assets/big.js") {
      EXPECT_LT(f.brotli.size(), 1000u);
    }
  }
}

// script_hashes holds one quoted CSP source per script file. Each is 53 characters: the 8 of
// 'sha256-, 44 base64 characters for 32 digest bytes, and the closing quote.
TEST_F(TinyDist, HashesEachScriptForTheScriptSources) {
  auto encoded = encode_directory(dir_);
  ASSERT_TRUE(encoded);
  // SHA-256 of "console.log(1)\n" and of no bytes, as sha256sum | base64 give them.
  const std::vector<std::string> expected = {"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                             "'sha256-OHml2TCuGZmyeKOkmPfeP9g7qNrlkzD8+i2zHBA6wh0='"};
  EXPECT_EQ(encoded->script_hashes, expected);
  for (const std::string& h : encoded->script_hashes) EXPECT_EQ(h.size(), 53u);
}

TEST_F(TinyDist, PolicyIsTheConfiguredOneWithTheScriptHashes) {
  auto encoded = encode_directory(dir_);
  ASSERT_TRUE(encoded);
  // The empty DSN and dev server fields leave connect-src with just 'self' and the API server. The
  // hashes follow 'self' in script-src, in the order encode_directory listed them.
  const AppConfig config = make_app_config({"https://api.example", "https://dl.example", "", "", ""});
  EXPECT_EQ(to_header(with_script_hashes(config.csp, encoded->script_hashes)),
            "default-src 'self'; script-src 'self' 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=' "
            "'sha256-OHml2TCuGZmyeKOkmPfeP9g7qNrlkzD8+i2zHBA6wh0='; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self'; connect-src 'self' https://api.example; object-src 'none'; "
            "base-uri 'self'; frame-ancestors 'none'");
}

TEST_F(TinyDist, GeneratedSourceCarriesEveryFile) {
  auto encoded = encode_directory(dir_);
  ASSERT_TRUE(encoded);
  // Only presence is checked: each path must appear as a double-quoted literal, and each hash
  // anywhere in the text.
  const std::string source = generate_source(*encoded);
  for (const EncodedFile& f : encoded->files) EXPECT_NE(source.find('"' + f.path + '"'), std::string::npos);
  for (const std::string& h : encoded->script_hashes) EXPECT_NE(source.find(h), std::string::npos);
}

// A build without the page yields an error text naming the missing index.html, not an empty set.
// The directory is removed before the assertions so a failing check still cleans up.
TEST(AssetEncode, RefusesADirectoryWithoutThePage) {
  const fs::path dir = fs::temp_directory_path() / ("pellora-empty-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  auto encoded = encode_directory(dir);
  fs::remove_all(dir);
  ASSERT_FALSE(encoded);
  EXPECT_NE(encoded.error().find("no index.html"), std::string::npos);
}

TEST(AssetServe, DamagedStreamsAreReportedNotServed) {
  // Three kinds of damage are tried: a stream cut two bytes short, a valid stream followed by
  // extra bytes, and bytes that are no stream at all. Each must fail as Corrupt.
  const std::string good = brotli_compress("hello, window");
  ASSERT_EQ(brotli_decompress(good).value(), "hello, window");
  const std::string truncated = good.substr(0, good.size() - 2);
  const std::string trailing = good + "junk";
  const std::string garbage = "\xff\xff\xff\xff";
  for (const std::string& bad : {truncated, trailing, garbage}) {
    auto out = brotli_decompress(bad);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), ServeError::Corrupt);
  }
  AssetSet set;
  // 13 is the length of the plain text. A damaged stream behind a valid path comes back as
  // Corrupt, not NotFound.
  set.files.push_back({"/index.html", "text/html", truncated, 13});
  auto served = serve_asset(set, "/");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), ServeError::Corrupt);
}

// 700000 random letters are decoded with the exact size as hint, with no hint, and with a far too
// small hint of 10. All three give the full text, so a wrong hint never shortens the output.
TEST(AssetServe, LargeFilesRoundTripWithOrWithoutASizeHint) {
  std::string big;
  std::mt19937 rng(1);
  for (int i = 0; i < 700000; ++i) big += static_cast<char>('a' + rng() % 26);
  const std::string stream = brotli_compress(big);
  EXPECT_EQ(brotli_decompress(stream, big.size()).value(), big);
  EXPECT_EQ(brotli_decompress(stream).value(), big);
  EXPECT_EQ(brotli_decompress(stream, 10).value(), big);
}

TEST(MimeTypes, ByExtension) {
  EXPECT_EQ(mime_for("/index.html"), "text/html");
  EXPECT_EQ(mime_for("/assets/x.js"), "text/javascript");
  EXPECT_EQ(mime_for("/assets/x.mjs"), "text/javascript");
  EXPECT_EQ(mime_for("/assets/x.css"), "text/css");
  EXPECT_EQ(mime_for("/assets/x.png"), "image/png");
  EXPECT_EQ(mime_for("/assets/x.svg"), "image/svg+xml");
  EXPECT_EQ(mime_for("/assets/x.woff2"), "font/woff2");
  // Only the last extension counts, and an unknown one falls back to application/octet-stream.
  EXPECT_EQ(mime_for("/assets/x.js.map.unknown"), "application/octet-stream");
}

}  // namespace
}  // namespace pellora::shell
