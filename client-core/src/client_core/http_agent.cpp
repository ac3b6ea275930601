/*
 * Sends HTTP requests through one reused libcurl easy handle per HttpAgent: post sends a body held
 * in memory, put streams one from a BodySource. Each call resets the handle through Impl::reset,
 * adds its own body options, then runs Impl::perform. A stack Exchange joins the callbacks to the
 * call: on_body fills its response, on_read and on_seek use its source, and perform turns its flag
 * and the curl result into a response or an HttpFailure.
 */
#include "client_core/http_agent.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace plv::client_core {
namespace {

// curl_global_init must finish before any handle is made; call_once runs it once even when agents
// are built on several threads.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HeaderList {
  curl_slist* list = nullptr;
  explicit HeaderList(std::span<const std::string> lines) {
    for (const std::string& line : lines) list = curl_slist_append(list, line.c_str());
    // An empty Expect header stops libcurl from waiting for a 100-continue reply before sending a
    // body.
    list = curl_slist_append(list, "Expect:");
  }
  ~HeaderList() { curl_slist_free_all(list); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
};

struct Exchange {
  HttpResponse response;
  BodySource* source = nullptr;
  bool local_read_failed = false;
};

// Keeps at most kMaxKeptBody bytes and marks the body incomplete once more arrive, yet reports all
// n as taken, since a smaller return makes libcurl abort the transfer. With 10 bytes of room left
// and 30 arriving, 10 are kept.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  const std::size_t room = kMaxKeptBody - std::min(kMaxKeptBody, x.response.body.size());
  if (n > room) x.response.body_complete = false;
  x.response.body.append(data, std::min(n, room));
  return n;
}

// The flag lets perform report LocalRead rather than a transport error for this abort.
std::size_t on_read(char* buf, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  auto got = x.source->read(buf, size * count);
  if (!got) {
    x.local_read_failed = true;
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

// libcurl asks to seek when it must send the body again; only a rewind to the start is offered,
// and anything else or a failed rewind refuses.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto& x = *static_cast<Exchange*>(user);
  if (offset != 0 || origin != SEEK_SET || !x.source->rewind()) return CURL_SEEKFUNC_CANTSEEK;
  return CURL_SEEKFUNC_OK;
}

}  // namespace

// Adds to the fixed total the time the body takes at the slowest allowed rate: a 30000 ms total,
// 1000 bytes per second and 2500 bytes give 2 seconds plus 500 ms extra, so 32500 ms. A zero total
// or rate returns the total unchanged.
std::chrono::milliseconds request_limit(const HttpSettings& settings, std::uint64_t body_length) {
  using std::chrono::milliseconds;
  const std::uint64_t total = static_cast<std::uint64_t>(settings.total_timeout.count());
  const std::uint32_t rate = settings.slowest_upload_rate;
  if (total == 0 || rate == 0) return settings.total_timeout;
  // Saturates where libcurl's limit (a long of milliseconds) ends.
  constexpr std::uint64_t kMax = std::numeric_limits<long>::max();
  const std::uint64_t seconds = body_length / rate;
  // Returns kMax before seconds * 1000 + total could pass it.
  if (seconds > (kMax - total) / 1000) return milliseconds(kMax);
  const std::uint64_t extra = seconds * 1000 + (body_length % rate) * 1000 / rate;
  return milliseconds(std::min(kMax, total + extra));
}

struct HttpAgent::Impl {
  HttpSettings settings;
  CURL* curl = nullptr;

  // Options every request shares; curl_easy_reset keeps the open connections.
  void reset(const std::string& url, Exchange& x, std::uint64_t body_length) {
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only web addresses: a server-given URL must never read or write a local file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, settings.max_redirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    if (const auto limit = request_limit(settings, body_length); limit.count() > 0) {
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    }
    if (settings.stall_timeout.count() > 0) {
      // Aborts a transfer whose speed stays under one byte per second for the stall timeout.
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_timeout.count()));
    }
    if (!settings.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    // The callbacks reach the caller's Exchange, which must outlive the perform that follows.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
  }

  std::expected<HttpResponse, HttpFailure> perform(Exchange& x) {
    const CURLcode code = curl_easy_perform(curl);
    // Checked before the curl code, since a read abort also makes curl_easy_perform fail; an HTTP
    // error status still comes back as a response.
    if (x.local_read_failed) return std::unexpected(HttpFailure::LocalRead);
    if (code != CURLE_OK) return std::unexpected(HttpFailure::Transport);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &x.response.status);
    return std::move(x.response);
  }
};

HttpAgent::HttpAgent(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
  global_init_once();
  impl_->settings = std::move(settings);
  // A null handle here makes every later post and put return Transport.
  impl_->curl = curl_easy_init();
}

HttpAgent::~HttpAgent() {
  if (impl_->curl != nullptr) curl_easy_cleanup(impl_->curl);
}

std::expected<HttpResponse, HttpFailure> HttpAgent::post(const std::string& url, std::span<const std::string> headers,
                                                         const std::string& body) {
  if (impl_->curl == nullptr) return std::unexpected(HttpFailure::Transport);
  Exchange x;
  HeaderList list(headers);
  impl_->reset(url, x, 0);  // a few hundred bytes: the fixed limit covers them
  curl_easy_setopt(impl_->curl, CURLOPT_HTTPHEADER, list.list);
  // libcurl does not copy these bytes, so body must stay alive until perform returns; the explicit
  // size lets it hold NUL bytes.
  curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(impl_->curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  return impl_->perform(x);
}

std::expected<HttpResponse, HttpFailure> HttpAgent::put(const std::string& url, std::span<const std::string> headers,
                                                        BodySource& source, std::uint64_t length) {
  if (impl_->curl == nullptr) return std::unexpected(HttpFailure::Transport);
  Exchange x;
  x.source = &source;
  HeaderList list(headers);
  impl_->reset(url, x, length);
  curl_easy_setopt(impl_->curl, CURLOPT_HTTPHEADER, list.list);
  curl_easy_setopt(impl_->curl, CURLOPT_UPLOAD, 1L);
  // The declared length lets libcurl send a Content-Length instead of chunked encoding.
  curl_easy_setopt(impl_->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
  curl_easy_setopt(impl_->curl, CURLOPT_READFUNCTION, &on_read);
  curl_easy_setopt(impl_->curl, CURLOPT_READDATA, &x);
  curl_easy_setopt(impl_->curl, CURLOPT_SEEKFUNCTION, &on_seek);
  curl_easy_setopt(impl_->curl, CURLOPT_SEEKDATA, &x);
  return impl_->perform(x);
}

}  // namespace plv::client_core
