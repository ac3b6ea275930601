/*
 * Builds the three JSON message strings the page receives, and throttles progress reports.
 * ThrottledProgress stamps each chunk and tick with the steady clock and lets ProgressThrottle
 * decide when the summed bytes go on to the next listener. finished flushes what is still held
 * before passing Finished on.
 */
#include "shell/updater/download_progress.hpp"

#include <utility>

#include <fmt/format.h>

namespace pellora::shell::updater {

std::string started_message(std::optional<std::uint64_t> content_length) {
  if (!content_length) return R"({"event":"Started","data":{}})";
  return fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})", *content_length);
}

std::string progress_message(std::uint64_t chunk_length) {
  return fmt::format(R"({{"event":"Progress","data":{{"chunkLength":{}}}}})", chunk_length);
}

std::string finished_message() { return R"({"event":"Finished"})"; }

std::optional<std::uint64_t> ProgressThrottle::add(std::uint64_t bytes, Clock::time_point now) {
  pending_ += bytes;
  // The first chunk goes out at once, so the page moves as soon as data flows.
  if (pending_ == 0 || (last_ && now - *last_ < interval_)) return std::nullopt;
  // Only a report moves the interval's start. With a 500 ms interval, chunks at 0, 100 and 600 ms
  // are reported at 0 and 600, the second as the sum of the last two.
  last_ = now;
  return flush();
}

std::optional<std::uint64_t> ProgressThrottle::tick(Clock::time_point now) { return add(0, now); }

std::optional<std::uint64_t> ProgressThrottle::flush() {
  if (pending_ == 0) return std::nullopt;
  return std::exchange(pending_, 0);
}

void ThrottledProgress::received(std::uint64_t bytes) {
  if (auto due = throttle_.add(bytes, ProgressThrottle::Clock::now())) next_->received(*due);
}

void ThrottledProgress::tick() {
  if (auto due = throttle_.tick(ProgressThrottle::Clock::now())) next_->received(*due);
}

void ThrottledProgress::finished() {
  if (auto rest = throttle_.flush()) next_->received(*rest);
  next_->finished();
}

}  // namespace pellora::shell::updater
