/*
 * Joins event scripts with semicolons into one batch and times its delivery from the last
 * non-empty take.
 */
#include "shell/event_batch.hpp"

#include <utility>

namespace pellora::shell {

std::optional<EventBatch::Clock::duration> EventBatch::add(std::string_view script, Clock::time_point now) {
  const bool starts_batch = scripts_.empty();
  scripts_.append(script);
  scripts_ += ';';
  if (!starts_batch) return std::nullopt;
  if (!last_delivery_ || now - *last_delivery_ >= interval) return Clock::duration::zero();
  // E.g. take at 0 ms, then add at 50 ms: wait 150 ms.
  return interval - (now - *last_delivery_);
}

std::string EventBatch::take(Clock::time_point now) {
  if (scripts_.empty()) return {};
  last_delivery_ = now;
  return std::exchange(scripts_, {});
}

}  // namespace pellora::shell
