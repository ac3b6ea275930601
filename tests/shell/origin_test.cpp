// Which page addresses are the application's own.
#include <gtest/gtest.h>

#include "shell/origin.hpp"

namespace pellora::shell {
namespace {

TEST(Origin, OwnOriginsAreMatchedExactly) {
  const std::vector<std::string> own = {"pellora://localhost"};
  const std::vector<std::string> dev = {"pellora://localhost", "http://127.0.0.1:1420"};
  struct Case {
    std::string_view uri;
    bool own;
    bool dev;
  };
  const Case cases[] = {
      {"pellora://localhost/index.html", true, true},
      {"pellora://localhost/", true, true},
      {"PELLORA://LOCALHOST/x", true, true},
      {"pellora://localhost?x", true, true},
      {"pellora://localhost.evil.example/index.html", false, false},
      {"pellora://evil/index.html", false, false},
      {"pellora://localhost:8080/", false, false},
      {"pellora://main@evil/", false, false},
      {"http://pellora://localhost/", false, false},
      {"http://127.0.0.1:1420/", false, true},
      {"http://127.0.0.1:14200/", false, false},
      {"http://localhost:1420/", false, false},
      {"https://pellora.example/terms", false, false},
      {"file:///etc/passwd", false, false},
      {"about:blank", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"", false, false},
  };
  // Each address is checked against both lists, so one row records both expectations.
  for (const Case& c : cases) {
    EXPECT_EQ(is_own_origin(c.uri, own), c.own) << c.uri;
    EXPECT_EQ(is_own_origin(c.uri, dev), c.dev) << c.uri;
  }
}

TEST(Origin, OnlyWebAddressesGoToTheBrowser) {
  EXPECT_TRUE(is_web_address("https://pellora.example/privacy"));
  EXPECT_TRUE(is_web_address("http://127.0.0.1:8080/x"));
  EXPECT_FALSE(is_web_address("file:///home/user/x"));
  EXPECT_FALSE(is_web_address("javascript:alert(1)"));
  EXPECT_FALSE(is_web_address("pellora://localhost/"));
  // Anything before the scheme, or a scheme with no host after "://", is not a web address.
  EXPECT_FALSE(is_web_address("-https://x"));
  EXPECT_FALSE(is_web_address("https://"));
}

}  // namespace
}  // namespace pellora::shell
