// How a failed request becomes an error kind, and the retry schedule.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "client_core/api.hpp"
#include "client_core/retry.hpp"

namespace plv::client_core {
namespace {

using namespace std::chrono_literals;

// For 400, a body naming "too large" wins; otherwise "exceed" in any case means QuotaExceeded, and
// anything else means TooLarge. 401 and 403 ignore the body. Every other status gives
// QuotaExceeded when the body has "exceed" and Server otherwise, even 413 "Payload too large". The
// 507 body shows the match still works past non-ASCII UTF-8 text.
TEST(MapApiErrorTest, StatusAndBody) {
  struct Case {
    long status;
    std::optional<std::string> body;
    XferError kind;
  };
  const Case cases[] = {
      {400, "File too large", XferError::TooLarge},
      {400, "Storage quota EXCEEDED", XferError::QuotaExceeded},
      {400, "quota exceeded: file too large", XferError::TooLarge},
      {400, "", XferError::TooLarge},
      {400, std::nullopt, XferError::TooLarge},
      {400, "bad request", XferError::TooLarge},
      {400, "\xff\xfe exceed", XferError::TooLarge},  // not UTF-8: read as empty
      {401, "quota exceeded", XferError::Unauthorized},
      {403, "quota exceeded", XferError::VerifyEmail},
      {403, "", XferError::VerifyEmail},
      {500, "Quota exceeded", XferError::QuotaExceeded},
      {413, "Quota exceeded", XferError::QuotaExceeded},
      {413, "Payload too large", XferError::Server},
      {404, "", XferError::Server},
      {500, std::nullopt, XferError::Server},
      {502, "<html>Bad gateway</html>", XferError::Server},
      {507, "{\"message\":\"Ä limit EXCEEDED\"}", XferError::QuotaExceeded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_api_error(ErrorResponse{c.status, c.body}), c.kind) << c.status << " " << c.body.value_or("<none>");
  }
  // A request with no answer at all is Network, the only kind retry_wait retries.
  EXPECT_EQ(map_api_error(NoResponse{}), XferError::Network);
}

TEST(MapApiErrorTest, KindTexts) {
  const std::vector<std::pair<XferError, std::string_view>> texts{
      {XferError::Io, "io"},
      {XferError::Network, "network"},
      {XferError::Server, "server"},
      {XferError::Unauthorized, "unauthorized"},
      {XferError::VerifyEmail, "verify_email"},
      {XferError::QuotaExceeded, "quota_exceeded"},
      {XferError::TooLarge, "too_large"},
  };
  // to_text gives each kind a fixed lowercase name, with underscores between words.
  for (const auto& [kind, text] : texts) EXPECT_EQ(to_text(kind), text);
}

TEST(RetryTest, Schedule) {
  // The wait doubles from 800 ms after each Network failure. After the fourth failure there is no
  // wait, which ends the attempts.
  EXPECT_EQ(retry_wait(XferError::Network, 1), 800ms);
  EXPECT_EQ(retry_wait(XferError::Network, 2), 1600ms);
  EXPECT_EQ(retry_wait(XferError::Network, 3), 3200ms);
  EXPECT_EQ(retry_wait(XferError::Network, 4), std::nullopt);
  // Every other kind gives no wait, even after its first failure.
  for (XferError kind : {XferError::Io, XferError::Server, XferError::Unauthorized, XferError::VerifyEmail,
                         XferError::QuotaExceeded, XferError::TooLarge}) {
    EXPECT_EQ(retry_wait(kind, 1), std::nullopt);
  }
}

TEST(RetryTest, LoopWithInjectedTime) {
  struct Case {
    std::vector<XferError> failures;  // one per attempt before a success
    bool succeeds;
    int attempts;
    std::vector<std::chrono::milliseconds> waits;
    XferError kind;
  };
  // with_retry gets the attempt and the sleep function, so waits are recorded instead of spent. It
  // makes at most four attempts with three waits between them. A failure other than Network stops
  // at once with that kind: Network and then Unauthorized gives two attempts, one 800 ms wait, and
  // Unauthorized.
  const Case cases[] = {
      {{}, true, 1, {}, XferError::Network},
      {{XferError::Network}, true, 2, {800ms}, XferError::Network},
      {{XferError::Network, XferError::Network, XferError::Network}, true, 4, {800ms, 1600ms, 3200ms},
       XferError::Network},
      {{XferError::Network, XferError::Network, XferError::Network, XferError::Network, XferError::Network}, false, 4,
       {800ms, 1600ms, 3200ms}, XferError::Network},
      {{XferError::Network, XferError::Unauthorized}, false, 2, {800ms}, XferError::Unauthorized},
      {{XferError::Server}, false, 1, {}, XferError::Server},
      {{XferError::Io}, false, 1, {}, XferError::Io},
  };
  for (const Case& c : cases) {
    int attempts = 0;
    std::vector<std::chrono::milliseconds> waits;
    auto result = with_retry<int>(
        [&]() -> std::expected<int, XferError> {
          // attempts counts the calls. Call i fails with failures[i] while any are left, then
          // returns 7.
          const auto i = static_cast<std::size_t>(attempts++);
          if (i < c.failures.size()) return std::unexpected(c.failures[i]);
          return 7;
        },
        [&](std::chrono::milliseconds d) { waits.push_back(d); });
    EXPECT_EQ(result.has_value(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(result.error(), c.kind);
    }
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(waits, c.waits);
  }
}

}  // namespace
}  // namespace plv::client_core
