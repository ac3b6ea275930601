// Groups the event scripts bound for the page: a scan sends an event every 500
// files, and one script per event kept the page's process busy with hundreds a
// second. Events that arrive within one interval go to the page together, as
// one script, in their order; none is dropped. Each script costs the web
// process far more than its own work, even when the page ignores every event:
// during a 1M-file scan it used about 1 s of CPU with 50 ms batches and 0.45 s
// with 200 ms ones, taken from the walk. At 200 ms the figures still move five
// times a second, and an event after a quiet spell still goes at once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::shell {

class EventBatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds interval{200};

  // Adds one event's script. When it starts a new batch, returns how long to
  // wait before delivering it: nothing when the last delivery lies an
  // interval back, else the rest of the interval.
  std::optional<Clock::duration> add(std::string_view script, Clock::time_point now);
  // The batch's script for delivery now (empty when there is none).
  std::string take(Clock::time_point now);

 private:
  std::string scripts_;
  std::optional<Clock::time_point> last_delivery_;
};

}  // namespace pellora::shell
