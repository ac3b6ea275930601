// The usage ping on the wire, against the stand-in vendor server.
#include <gtest/gtest.h>

#include <chrono>

#include "account/install_id.hpp"
#include "account/os_version.hpp"
#include "account/stand_in_ping.hpp"
#include "account/usage_ping.hpp"
#include "actions/scratch.hpp"
#include "support/vendor_server.hpp"

namespace pellora::account {
namespace {

using namespace std::chrono_literals;

class PingTest : public ::testing::Test {
 protected:
  PingTarget target() { return testing::stand_in_ping(server.origin(), scratch.path("state")); }
  testing::VendorServerProcess server;
  testing::Scratch scratch;
};

TEST_F(PingTest, TheExactRequest) {
  // The identifier is made and stored first, so the ping must reuse the same one in its body.
  const std::string id = install_id(target().sources);
  send_usage_ping(target());
  const nlohmann::json log = server.log();
  ASSERT_EQ(log.size(), 1u);
  // Each log entry holds the raw request head and the body in base64.
  const std::string head = log[0]["head"];
  EXPECT_TRUE(head.starts_with("POST /api/public/telemetry/ping HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  // The ping carries no credentials.
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
  EXPECT_EQ(testing::base64_decode(log[0]["body"]),
            R"({"appVersion":"1.1.3","arch":"x86_64","installId":")" + id + R"(","os":"linux","osVersion":")" +
                os_version() + R"("})");
}

TEST_F(PingTest, NoRetryWhateverTheAnswer) {
  // The server answers 503 once, and exactly one request is logged, so the ping does not retry.
  server.add_faults(nlohmann::json::array({{{"path", "/api/public/telemetry/ping"}, {"status", 503}}}));
  send_usage_ping(target());
  EXPECT_EQ(server.log(false).size(), 1u);
}

TEST_F(PingTest, AServerThatNeverAnswersEndsThePingAtItsTimeOut) {
  server.add_faults(nlohmann::json::array(
      {{{"path", "/api/public/telemetry/ping"}, {"action", "stall_after_head"}, {"stallSeconds", 300}}}));
  PingTarget t = target();
  // Only the total timeout is shortened, to 500 ms, and it must cut the five-minute stall short.
  t.http.total_timeout = 500ms;
  const auto start = std::chrono::steady_clock::now();
  send_usage_ping(t);
  // A bound for a hang, not a speed check: the stall lasts five minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 120s);
}

// The keys come out in byte order, and an empty osVersion stays an empty string. The production
// target uses a 6000 ms total timeout and the public ping path.
TEST(PingBodyTest, KeysInByteOrderAndTextsAsGiven) {
  EXPECT_EQ(ping_body("hello", ""),
            R"({"appVersion":"1.1.3","arch":"x86_64","installId":"hello","os":"linux","osVersion":""})");
  EXPECT_EQ(production_ping().http.total_timeout, 6000ms);
  EXPECT_TRUE(production_ping().url.ends_with("/api/public/telemetry/ping"));
}

}  // namespace
}  // namespace pellora::account
