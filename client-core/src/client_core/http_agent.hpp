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
  // The whole request, from name resolution to the last byte. Zero: no limit.
  std::chrono::milliseconds total_timeout{0};
  long max_redirects = 5;
  std::string ca_file;  // empty: the system's certificate authorities
};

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
