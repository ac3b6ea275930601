// The feed's answer read against the running version: what is offered, what
// is not, and which download addresses are accepted.
#include <gtest/gtest.h>

#include <sodium.h>

#include "shell/updater/release.hpp"

namespace pellora::shell::updater {
namespace {

// A well-formed signature file (its bytes are never checked here).
std::string signature_base64() {
  const std::string raw_sig = "ED" + std::string(8, '\1') + std::string(64, '\2');
  const auto b64 = [](const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
  };
  return b64("untrusted comment: sig\n" + b64(raw_sig) + "\ntrusted comment: t\n" + b64(std::string(64, '\3')) + "\n");
}

std::string feed(const std::string& version, const std::string& url = "https://dl.example/pellora-disk",
                 const std::string& target = "linux-x86_64", const std::string& signature = signature_base64()) {
  nlohmann::ordered_json j;
  j["version"] = version;
  j["notes"] = "Faster scans.";
  j["pub_date"] = "2025-03-01T10:00:00Z";
  j["platforms"][target] = {{"url", url}, {"signature", signature}};
  return j.dump();
}

auto evaluate(long status, const std::string& body, UrlPolicy policy = {}) {
  return evaluate_feed(status, body, "1.1.3", "linux-x86_64", policy);
}

TEST(Release, ANewerVersionIsOfferedWithItsDownload) {
  const std::string body = feed("1.2.0");
  const auto offer = evaluate(200, body);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(*offer);
  const Offer& o = **offer;
  EXPECT_EQ(o.version, "1.2.0");
  EXPECT_EQ(o.date, "2025-03-01T10:00:00Z");
  EXPECT_EQ(o.body, "Faster scans.");
  EXPECT_EQ(o.url, "https://dl.example/pellora-disk");
  EXPECT_TRUE(o.signature.prehashed);
  // Handed on as published, for the administrator's install step to check again.
  EXPECT_EQ(o.signature_base64, signature_base64());
  // The description is handed on whole, in the feed's own key order.
  EXPECT_EQ(o.raw.dump(), body);
}

TEST(Release, NothingIsOfferedWithoutANewerVersion) {
  for (const char* version : {"1.1.3", "1.1.2", "1.0.9", "1.1.3-rc.1", "1.1.3+rebuild"}) {
    const auto offer = evaluate(200, feed(version));
    ASSERT_TRUE(offer) << version << ": " << offer.error();
    EXPECT_FALSE(*offer) << version;
  }
  const auto none = evaluate(204, "");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // A newer release not built for this platform: nothing newer here, not a failure.
  const auto elsewhere = evaluate(200, feed("1.2.0", "https://dl.example/x", "darwin-x86_64"));
  ASSERT_TRUE(elsewhere) << elsewhere.error();
  EXPECT_FALSE(*elsewhere);
}

TEST(Release, FeedsThatCannotBeUsedAreErrors) {
  const struct {
    long status;
    std::string body;
    std::string error;
  } cases[] = {
      {500, "", "the update feed answered HTTP 500"},
      {404, feed("9.0.0"), "the update feed answered HTTP 404"},
      {200, "<html>", "the update feed did not answer a release description"},
      {200, "[]", "the update feed did not answer a release description"},
      {200, R"({"platforms":{}})", "the release description has no version"},
      {200, R"({"version":"1.2.0"})", "the release description has no platforms"},
      {200, feed("1.2"), "the offered version is not a version: 1.2"},
      {200, feed("1.2.0", "https://dl.example/x", "linux-x86_64", ""), "release 1.2.0 is not signed"},
      {200, feed("1.2.0", "https://dl.example/x", "linux-x86_64", "%%%"), "the update's signature is not base64"},
  };
  for (const auto& c : cases) {
    const auto offer = evaluate(c.status, c.body);
    ASSERT_FALSE(offer) << c.body;
    EXPECT_EQ(offer.error(), c.error);
  }
}

// The feed is not signed: whoever serves or alters it chooses these bytes.
TEST(Release, AFeedDeeperThanADescriptionOrWithBytesAfterItIsUnreadable) {
  using namespace std::string_literals;
  const std::string offer = feed("1.2.0");
  const std::string deep_member = R"("x":)" + std::string(60'000, '[') + std::string(60'000, ']');
  const std::string cases[] = {
      // A normal offer with one member nested far deeper than a description
      // needs: copying or printing it would overflow the stack.
      offer.substr(0, offer.size() - 1) + "," + deep_member + "}",
      offer.substr(0, offer.size() - 1) + R"(,"x":)" + std::string(33, '[') + std::string(33, ']') + "}",
      offer + "\0garbage"s,
      offer + "\0"s,
      offer + " {}",
  };
  for (const std::string& body : cases) {
    const auto result = evaluate(200, body);
    ASSERT_FALSE(result) << body.substr(0, 120);
    EXPECT_EQ(result.error(), "the update feed did not answer a release description");
  }
  // Members the program does not read may nest as far as any real description.
  EXPECT_TRUE(evaluate(200, offer.substr(0, offer.size() - 1) + R"(,"x":[[[[{"y":[1]}]]]]})"));
}

TEST(Release, OnlyHttpsDownloadsAreAcceptedUnlessTheFeedIsPlainHttp) {
  const struct {
    const char* url;
    bool https_feed;
    bool http_feed;
  } cases[] = {
      {"https://dl.example/pellora-disk", true, true},
      {"HTTPS://dl.example/pellora-disk", true, true},
      {"https://user@dl.example:8443/a?b#c", true, true},
      {"http://127.0.0.1:8080/pellora-disk", false, true},
      {"file:///usr/bin/pellora-disk", false, false},
      {"ftp://dl.example/pellora-disk", false, false},
      {"javascript:alert(1)", false, false},
      {"/relative/pellora-disk", false, false},
      {"https://", false, false},
      {"https:///pellora-disk", false, false},
      {"https://:443/pellora-disk", false, false},
      {"https://dl.example/a b", false, false},
      {"https://dl.example/a\nb", false, false},
      {" https://dl.example/a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_download_url(c.url, UrlPolicy{false}).has_value(), c.https_feed) << c.url;
    EXPECT_EQ(check_download_url(c.url, UrlPolicy{true}).has_value(), c.http_feed) << c.url;
  }
  // The check refuses an offer whose download would be refused.
  EXPECT_FALSE(evaluate(200, feed("1.2.0", "file:///etc/passwd")));
}

TEST(Release, TheTargetIsThisBuildsPlatform) { EXPECT_EQ(current_target(), "linux-x86_64"); }

}  // namespace
}  // namespace pellora::shell::updater
