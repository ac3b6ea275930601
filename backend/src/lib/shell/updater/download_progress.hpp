// The download's progress as the page hears it through its message channel:
// "Started" (with the announced size), "Progress" (bytes since the previous
// message) and "Finished", and the throttle that keeps a fast download from
// sending one message per network read.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pellora::shell::updater {

class DownloadProgress {
 public:
  virtual ~DownloadProgress() = default;
  virtual void started(std::optional<std::uint64_t> content_length) = 0;
  virtual void received(std::uint64_t bytes) = 0;
  virtual void finished() = 0;
  // Now and then while the download runs, data or not.
  virtual void tick() {}
};

// {"event":"Started","data":{"contentLength":N}}; the size is left out when
// the server announced none.
std::string started_message(std::optional<std::uint64_t> content_length);
// {"event":"Progress","data":{"chunkLength":N}}
std::string progress_message(std::uint64_t chunk_length);
// {"event":"Finished"}
std::string finished_message();

// Sums what arrives and lets it out at most once per interval. The page adds
// the chunk lengths up, so merging chunks changes nothing but the rate.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressThrottle(std::chrono::milliseconds interval) : interval_(interval) {}

  // The bytes to report now (all since the last report), or nullopt to wait.
  std::optional<std::uint64_t> add(std::uint64_t bytes, Clock::time_point now);
  // What is held back, once the interval has passed: chunks that came just
  // before a pause are not kept from the page for the whole pause.
  std::optional<std::uint64_t> tick(Clock::time_point now);
  // What is still held back, to report before "Finished".
  std::optional<std::uint64_t> flush();

 private:
  std::chrono::milliseconds interval_;
  std::uint64_t pending_ = 0;
  std::optional<Clock::time_point> last_;
};

// Passes the messages on to `next`, the chunks through a ProgressThrottle.
class ThrottledProgress : public DownloadProgress {
 public:
  ThrottledProgress(std::shared_ptr<DownloadProgress> next, std::chrono::milliseconds interval)
      : next_(std::move(next)), throttle_(interval) {}
  void started(std::optional<std::uint64_t> content_length) override { next_->started(content_length); }
  void received(std::uint64_t bytes) override;
  void finished() override;
  void tick() override;

 private:
  std::shared_ptr<DownloadProgress> next_;
  ProgressThrottle throttle_;
};

}  // namespace pellora::shell::updater
