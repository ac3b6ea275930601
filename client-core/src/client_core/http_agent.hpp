// One HTTP client agent over libcurl: blocking requests that keep their
// connections between calls. Settings are the drive client's defaults; tests
// shorten the limits and trust their own certificate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace plv::client_core {

struct HttpSettings {
  std::chrono::milliseconds connect_timeout{30'000};
  // A request that moves no bytes for this long is given up: a server that
  // stalls mid-request would otherwise hold the upload forever. Zero: no limit.
  std::chrono::seconds stall_timeout{60};
  // The whole request, from name resolution to the last byte of the answer: a
  // peer that trickles a byte now and then stays above the stall floor for
  // ever. Connecting (up to 30 s) and a few kilobytes each way over a slow
  // link take well under it. Zero: no limit at all.
  std::chrono::milliseconds total_timeout{120'000};
  // A PUT adds the time its body takes at this rate to total_timeout, so a
  // large part gets what a slow but working uplink (128 kbit/s) needs.
  // Bytes per second; zero: nothing is added.
  std::uint32_t slowest_upload_rate = 16 * 1024;
  long max_redirects = 5;
  std::string ca_file;  // empty: the system's certificate authorities
};

// The whole-request limit of a request that sends `body_length` bytes after
// its head (0 for the API's small JSON bodies): total_timeout plus the body's
// time at slowest_upload_rate. Zero: no limit.
std::chrono::milliseconds request_limit(const HttpSettings& settings, std::uint64_t body_length);

// Bodies beyond this are not kept: no answer the client reads is near it, and
// a runaway answer must not fill memory.
inline constexpr std::size_t kMaxKeptBody = 1 << 20;

struct HttpResponse {
  long status = 0;
  std::string body;
  bool body_complete = true;  // false when the body was longer than kMaxKeptBody
};

enum class HttpFailure {
  Transport,  // no usable response: connection, TLS, time-out, malformed answer, redirects
  LocalRead,  // the request body could not be read from its source
};

// Where a PUT body comes from. read returns the bytes placed in buf (0 only at
// the end) or nothing on failure; rewind starts again from the first byte
// (for a redirect that repeats the body).
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual std::expected<std::size_t, int> read(char* buf, std::size_t size) = 0;
  virtual bool rewind() = 0;
};

class HttpAgent {
 public:
  explicit HttpAgent(HttpSettings settings = {});
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  // Headers are whole lines ("Name: value"); the agent adds only an empty
  // "Expect:" (curl would otherwise wait a second before every body).
  std::expected<HttpResponse, HttpFailure> post(const std::string& url, std::span<const std::string> headers,
                                                const std::string& body);
  // A PUT of exactly `length` bytes from `source`, with "Content-Length".
  std::expected<HttpResponse, HttpFailure> put(const std::string& url, std::span<const std::string> headers,
                                               BodySource& source, std::uint64_t length);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plv::client_core
