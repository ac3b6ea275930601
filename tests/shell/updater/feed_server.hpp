// A stand-in for the vendor's download server on the loopback host: the
// update feed and the release files, delivered whole, cut short or stalled.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pellora::testing {

// How a release file's body is sent.
enum class Delivery {
  Whole,
  Truncated,  // announces the whole length, sends half, then closes
  Stalled,    // sends half, then nothing until the server stops
};

class FeedServer {
 public:
  FeedServer() {
    server_.Get("/dl/disk/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++feed_requests_;
      std::lock_guard lock(mutex_);
      res.status = feed_status_;
      // The default status 204 sends no body. Any other status sends feed_body_, even when it is
      // empty.
      if (feed_status_ != 204) res.set_content(feed_body_, "application/json");
    });
    server_.Get(R"(/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stopping_ is set under the mutex and every waiter is woken before stop(). This lets a stalled
  // provider blocked in its wait return, so the listen thread can finish and be joined.
  ~FeedServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string feed_url() const { return origin() + "/dl/disk/latest.json"; }
  std::string file_url(const std::string& name) const { return origin() + "/files/" + name; }

  void set_feed(int status, std::string body = "") {
    std::lock_guard lock(mutex_);
    feed_status_ = status;
    feed_body_ = std::move(body);
  }
  void set_file(const std::string& name, std::string bytes, Delivery delivery = Delivery::Whole) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier entry of the same name, including a redirect.
    files_[name] = {std::move(bytes), delivery, ""};
  }
  void set_redirect(const std::string& name, std::string location) {
    std::lock_guard lock(mutex_);
    files_[name] = {"", Delivery::Whole, std::move(location)};
  }
  // Requests for the feed and for release files so far.
  int feed_requests() const { return feed_requests_.load(); }
  int downloads() const { return downloads_.load(); }

 private:
  struct File {
    std::string bytes;
    Delivery delivery;
    std::string redirect;
  };

  // The entry is copied out under the lock, so the lock is not held while sending and a later
  // set_file does not alter a response already being served.
  void serve(const httplib::Request& req, httplib::Response& res) {
    ++downloads_;
    File file;
    {
      std::lock_guard lock(mutex_);
      // matches[1] is the name captured by the route's pattern.
      const auto it = files_.find(req.matches[1].str());
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      file = it->second;
    }
    if (!file.redirect.empty()) return res.set_redirect(file.redirect);
    if (file.delivery == Delivery::Whole) return res.set_content(file.bytes, "application/octet-stream");
    const std::size_t total = file.bytes.size();
    // Announces the full length but the provider sends only the first half. For 10 bytes it writes
    // bytes 0–4 at offset 0, then at offset 5 returns false, so the client gets 5 of 10. An odd
    // size rounds half down: 7 gives 3.
    res.set_content_provider(total, "application/octet-stream",
                             [this, file](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               const std::size_t half = file.bytes.size() / 2;
                               if (offset < half) {
                                 // Writes everything from the current offset up to the half in one
                                 // call.
                                 sink.write(file.bytes.data() + offset, half - offset);
                                 return true;
                               }
                               if (file.delivery == Delivery::Stalled) {
                                 std::unique_lock lock(mutex_);
                                 // A stalled delivery holds the connection open here until the
                                 // destructor sets stopping_.
                                 released_.wait(lock, [this] { return stopping_; });
                               }
                               return false;  // closes the connection short of the announced length
                             });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  int feed_status_ = 204;
  std::string feed_body_;
  std::map<std::string, File> files_;
  // Atomic because handler threads increment these counters while the test thread reads them.
  std::atomic<int> feed_requests_{0};
  std::atomic<int> downloads_{0};
};

}  // namespace pellora::testing
