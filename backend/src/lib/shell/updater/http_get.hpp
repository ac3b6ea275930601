// One HTTP GET with libcurl, for the update feed and the update download:
// bounded in time (connection, whole transfer, and a stall with no data) and
// in size, with only the accepted schemes followed, redirects included.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace pellora::shell::updater {

struct FetchLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  // No byte received for this long ends the transfer.
  std::chrono::milliseconds stall_timeout{30'000};
  std::uint64_t max_bytes = 1 << 20;
  bool allow_http = false;  // plain http besides https (test builds on loopback)
  long max_redirects = 5;
};

// Receives a response as it arrives. An error returned by either call ends
// the transfer with that error.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Once, before any data (also for an empty body): the final status and the
  // announced length, when there is one.
  virtual std::expected<void, std::string> start(long status, std::optional<std::uint64_t> content_length) = 0;
  virtual std::expected<void, std::string> data(std::span<const std::uint8_t> bytes) = 0;
  // Called often during the transfer, and about once a second while nothing
  // arrives.
  virtual void tick() {}
};

// The final status once the whole body has been handed to the sink.
std::expected<long, std::string> http_get(const std::string& url, const FetchLimits& limits, BodySink& sink);

struct TextResponse {
  long status = 0;
  std::string body;
};

// A small response read whole (the feed).
std::expected<TextResponse, std::string> fetch_text(const std::string& url, const FetchLimits& limits);

}  // namespace pellora::shell::updater
