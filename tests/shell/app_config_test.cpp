// The build's configuration: the window, the policy and the origins.
#include <gtest/gtest.h>

#include "shell/app_config.hpp"

namespace pellora::shell {
namespace {

// make_app_config with an empty argument list gives the baseline build. The window checks pin its
// size, minimum size and key handling. With no dev server argument, the page loads from the app's
// own scheme, which is then the only own origin.
TEST(AppConfig, WindowAndIdentity) {
  const AppConfig c = make_app_config({});
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Pellora Virorov Uvoride");
  EXPECT_EQ(c.window.width, 1120);
  EXPECT_EQ(c.window.height, 780);
  EXPECT_EQ(c.window.min_width, 820);
  EXPECT_EQ(c.window.min_height, 560);
  EXPECT_TRUE(c.window.resizable);
  EXPECT_FALSE(c.window.web_view_zoom_keys);
  EXPECT_EQ(app_version, "1.1.3");
  EXPECT_EQ(c.start_url, "pellora://localhost/index.html");
  EXPECT_EQ(c.own_origins, std::vector<std::string>{"pellora://localhost"});
}

// The five arguments are, in order, the API server, the download server, the error-reporting DSN
// and two empty fields. Only the API server and the DSN's origin (key and project path dropped)
// reach connect-src; the download server appears only in the updater endpoint.
TEST(AppConfig, PolicyNamesTheVendorServers) {
  const AppConfig c = make_app_config({"https://api.pellora.example", "https://dl.pellora.example",
                                       "https://0123456789abcdef0123456789abcdef@ingest.errors.example/42",
                                       "", ""});
  EXPECT_EQ(to_header(c.csp),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self'; connect-src 'self' https://api.pellora.example https://ingest.errors.example; "
            "object-src 'none'; base-uri 'self'; frame-ancestors 'none'");
  // The updater endpoint is the download server with /dl/disk/latest.json appended.
  EXPECT_EQ(c.updater.endpoints, std::vector<std::string>{"https://dl.pellora.example/dl/disk/latest.json"});
  EXPECT_EQ(c.updater.windows_install_mode, "passive");
}

TEST(AppConfig, DevelopmentBuildLoadsTheDevServerAsItsOwnOrigin) {
  const AppConfig c = make_app_config({"http://127.0.0.1:9000", "", "", "", "http://127.0.0.1:1420"});
  EXPECT_EQ(c.start_url, "http://127.0.0.1:1420/");
  EXPECT_EQ(c.own_origins, (std::vector<std::string>{"pellora://localhost", "http://127.0.0.1:1420"}));
  EXPECT_NE(to_header(c.csp).find("connect-src 'self' ws://127.0.0.1:1420 http://127.0.0.1:9000;"),
            std::string::npos);
}

// with_script_hashes keeps the directive count and order and appends the hashes after 'self' in
// script-src alone. Every other directive is compared index by index against the input.
TEST(AppConfig, ScriptHashesGoToScriptSrcOnly) {
  const AppConfig c = make_app_config({});
  const std::vector<std::string> hashes = {"'sha256-a'", "'sha256-b'"};
  const auto csp = with_script_hashes(c.csp, hashes);
  ASSERT_EQ(csp.size(), c.csp.size());
  for (std::size_t i = 0; i < csp.size(); ++i) {
    if (csp[i].name == "script-src") {
      EXPECT_EQ(csp[i].sources, (std::vector<std::string>{"'self'", "'sha256-a'", "'sha256-b'"}));
    } else {
      EXPECT_EQ(csp[i].sources, c.csp[i].sources) << csp[i].name;
    }
  }
}

// dsn_origin keeps scheme, host and any port and drops the part before '@' and the path. It
// returns empty when there is no scheme or when nothing is left between '@' and the path.
TEST(AppConfig, ErrorReportingOrigin) {
  EXPECT_EQ(dsn_origin("https://key@o1.ingest.example/42"), "https://o1.ingest.example");
  EXPECT_EQ(dsn_origin("https://key@o1.ingest.example:8443/42"), "https://o1.ingest.example:8443");
  EXPECT_EQ(dsn_origin("http://key@127.0.0.1:9999/1"), "http://127.0.0.1:9999");
  EXPECT_EQ(dsn_origin("https://ingest.example"), "https://ingest.example");
  EXPECT_EQ(dsn_origin(""), "");
  EXPECT_EQ(dsn_origin("not a dsn"), "");
  EXPECT_EQ(dsn_origin("https://key@/42"), "");
}

}  // namespace
}  // namespace pellora::shell
