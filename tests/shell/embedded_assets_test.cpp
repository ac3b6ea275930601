// The asset set this build embeds: every file decompresses, the page loads its
// module script in anonymous CORS mode from a file of the set, the script hashes
// in the policy match the served bytes, and the real executable stops with 101
// when there is no display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>

#include "actions/scratch.hpp"
#include "app/app_context.hpp"
#include "shell/asset_encode.hpp"
#include "shell/asset_set.hpp"
#include "support/scratch_home.hpp"

namespace pellora::shell {
namespace {

TEST(EmbeddedAssets, EveryFileServesAndScriptsMatchTheirHashes) {
  const AssetSet set = embedded_asset_set();
  ASSERT_FALSE(set.files.empty());
  std::set<std::string> served_hashes;
  for (const AssetFile& f : set.files) {
    SCOPED_TRACE(f.path);
    auto served = serve_asset(set, f.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bytes.size(), f.plain_size);
    EXPECT_EQ(served->mime, mime_for(f.path));
    if (served->mime == "text/javascript") served_hashes.insert(sha256_source(served->bytes));
  }
  EXPECT_EQ(served_hashes, std::set<std::string>(set.script_hashes.begin(), set.script_hashes.end()));

  const app::AppContext context = app::build_app_context(embedded_asset_set());
  EXPECT_EQ(context.csp_header, to_header(with_script_hashes(build_app_config().csp, set.script_hashes)));
  for (const std::string& h : set.script_hashes) EXPECT_NE(context.csp_header.find(h), std::string::npos);
}

TEST(EmbeddedAssets, ThePageLoadsItsModuleScriptFromTheSet) {
  const AssetSet set = embedded_asset_set();
  auto page = serve_asset(set, "/");
  ASSERT_TRUE(page);
  const std::string& html = page->bytes;
  const auto tag = html.find("<script type=\"module\"");
  if (tag == std::string::npos) GTEST_SKIP() << "the placeholder page has no script";
  const auto src = html.find("src=\"", tag);
  ASSERT_NE(src, std::string::npos);
  const std::string path = html.substr(src + 5, html.find('"', src + 5) - src - 5);
  auto script = serve_asset(set, path);
  ASSERT_TRUE(script) << path;
  EXPECT_EQ(script->mime, "text/javascript");
  EXPECT_NE(html.substr(tag, html.find('>', tag) - tag).find("crossorigin"), std::string::npos);
}

TEST(PelloraDisk, WithoutADisplayStopsWith101) {
  // The real executable, with no display to open: the shell's failure.
  const testing::Scratch scratch;
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + testing::scratch_home_assignments(scratch.path()) +
                              " " PELLORA_DISK_PATH " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_TRUE(out.starts_with("error while running Pellora Virorov Uvoride: ")) << out;
}

}  // namespace
}  // namespace pellora::shell
