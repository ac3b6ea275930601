/*
 * Runs one libcurl transfer whose callbacks feed a Transfer record. on_write passes each chunk to
 * Transfer::data, which on the first chunk calls start to check the announced length and hand the
 * status to the sink, then counts bytes against the limit. on_progress ticks the sink and ends a
 * stalled transfer. A refusal raised by these callbacks is kept in Transfer::error and takes
 * precedence over curl's own code once curl_easy_perform returns. fetch_text is http_get with a
 * sink that collects the body into a string.
 */
#include "shell/updater/http_get.hpp"

#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace pellora::shell::updater {
namespace {

void global_init() {
  static std::once_flag once;
  // curl_global_init must run once before handles are used and is not itself thread-safe, so
  // call_once guards it across worker threads.
  std::call_once(once, [] { ::curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  Transfer(CURL* c, const FetchLimits& l, BodySink& s) : curl(c), limits(l), sink(s) {}

  CURL* curl;
  const FetchLimits& limits;
  BodySink& sink;
  bool started = false;
  std::uint64_t received = 0;
  // Set at construction, so a server that sends no byte at all is timed from the start of the
  // transfer.
  std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
  std::string error;  // ours, when we ended the transfer

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  bool start() {
    // start acts at most once: from the first chunk, or after perform for an empty body, when a
    // later call returns true at once.
    if (started) return true;
    started = true;
    long status = 0;
    ::curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    ::curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    // A length announced as 2000000 against the default limit of 1048576 is refused before any
    // byte reaches the sink.
    if (announced && *announced > limits.max_bytes) {
      return fail(fmt::format("the answer is too large ({} bytes, at most {} accepted)", *announced, limits.max_bytes));
    }
    if (auto ok = sink.start(status, announced); !ok) return fail(ok.error());
    return true;
  }

  bool data(const char* bytes, std::size_t size) {
    last_data = std::chrono::steady_clock::now();
    if (!start()) return false;
    received += size;
    // Bytes are counted apart from the announced length, so a server that announces too little is
    // still stopped once the sum passes max_bytes.
    if (received > limits.max_bytes) {
      return fail(fmt::format("the answer is too large (more than {} bytes)", limits.max_bytes));
    }
    if (auto ok = sink.data({reinterpret_cast<const std::uint8_t*>(bytes), size}); !ok) return fail(ok.error());
    return true;
  }
};

std::size_t on_write(char* bytes, std::size_t, std::size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // Anything but `size` makes curl end the transfer with a write error.
  return transfer->data(bytes, size) ? size : 0;
}

// Called about once a second even while nothing arrives. curl's own low-speed
// check averages over several seconds, so a burst followed by silence would
// be noticed late.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->sink.tick();
  // With the default 30 s stall timeout, data at 10 s followed by silence ends the transfer at the
  // first call after 40 s; returning 1 makes curl abort it.
  if (std::chrono::steady_clock::now() - transfer->last_data < transfer->limits.stall_timeout) return 0;
  transfer->error = "the update server did not answer in time";
  return 1;
}

struct CurlHandle {
  CURL* curl = ::curl_easy_init();
  ~CurlHandle() {
    if (curl != nullptr) ::curl_easy_cleanup(curl);
  }
};

std::string curl_failure(CURLcode code, const char* detail) {
  // A curl time-out is worded the same as the stall refusal set in on_progress.
  if (code == CURLE_OPERATION_TIMEDOUT) return "the update server did not answer in time";
  // detail is curl's error buffer; when curl left it empty, the generic text for the code is used.
  return fmt::format("the update server could not be reached: {}",
                     detail[0] != '\0' ? detail : ::curl_easy_strerror(code));
}

}  // namespace

std::expected<long, std::string> http_get(const std::string& url, const FetchLimits& limits, BodySink& sink) {
  global_init();
  CurlHandle handle;
  if (handle.curl == nullptr) return std::unexpected(std::string("the HTTP client could not start"));
  CURL* curl = handle.curl;
  Transfer transfer{curl, limits, sink};
  char detail[CURL_ERROR_SIZE] = {};
  // The same list bounds redirects below, so an https address cannot redirect to plain http unless
  // allow_http is set.
  const char* protocols = limits.allow_http ? "http,https" : "https";

  ::curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  ::curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  ::curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  ::curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  ::curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
  // Worker threads: no signals for time-outs.
  ::curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  ::curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  ::curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  ::curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  ::curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  ::curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  ::curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  ::curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  ::curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  ::curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);

  const CURLcode code = ::curl_easy_perform(curl);
  // A callback's refusal makes curl report a write or callback-abort code, whose text would hide
  // the reason kept in transfer.error, so that reason is checked first.
  if (!transfer.error.empty()) return std::unexpected(std::move(transfer.error));
  // curl may stop on the file-size option before any callback runs; this gives the same wording as
  // Transfer::data.
  if (code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(fmt::format("the answer is too large (more than {} bytes)", limits.max_bytes));
  }
  if (code != CURLE_OK) return std::unexpected(curl_failure(code, detail));
  // An empty body never reached the write callback.
  if (!transfer.start()) return std::unexpected(std::move(transfer.error));
  // The final status is read from curl again, after any redirects, rather than taken from start.
  long status = 0;
  ::curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::expected<TextResponse, std::string> fetch_text(const std::string& url, const FetchLimits& limits) {
  // Any status is accepted here; judging it is left to the caller through TextResponse::status.
  struct TextSink : BodySink {
    std::string body;
    std::expected<void, std::string> start(long, std::optional<std::uint64_t>) override { return {}; }
    std::expected<void, std::string> data(std::span<const std::uint8_t> bytes) override {
      body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return {};
    }
  } sink;
  auto status = http_get(url, limits, sink);
  if (!status) return std::unexpected(status.error());
  return TextResponse{*status, std::move(sink.body)};
}

}  // namespace pellora::shell::updater
