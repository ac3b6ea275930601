// Calls given up on after a time-out, against a call that blocks until the
// test lets it go (as stat does on a dead mount).
#include "platform/linux/timed_calls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pellora::platform {
namespace {

// Blocks every call about "stuck" until opened; counts the calls.
class Gate {
 public:
  int call(const std::string& path) {
    ++calls;
    if (path != "stuck") return static_cast<int>(path.size());
    std::unique_lock lock(mutex_);
    opened_cv_.wait(lock, [this] { return opened_; });
    ++returned;
    return -1;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      opened_ = true;
    }
    opened_cv_.notify_all();
  }
  std::atomic<int> calls{0};
  std::atomic<int> returned{0};

 private:
  std::mutex mutex_;
  std::condition_variable opened_cv_;
  bool opened_ = false;
};

TEST(TimedCalls, AHangingCallIsGivenUpOnAndNotAskedAgainWhileItHangs) {
  Gate gate;
  TimedCalls calls(std::chrono::milliseconds(200));
  const std::function<int(const std::string&)> ask = [&gate](const std::string& p) { return gate.call(p); };
  const std::vector<std::string> paths{"/a", "stuck", "/bcd"};
  EXPECT_EQ(calls.ask_all<int>(paths, ask), (std::vector<std::optional<int>>{2, std::nullopt, 4}));
  // Still hanging: not asked again, answered as unknown at once.
  EXPECT_EQ(calls.ask<int>("stuck", ask), std::nullopt);
  EXPECT_EQ(gate.calls.load(), 3);
  gate.open();
  // Once the hanging call has returned the path is asked again.
  std::optional<int> again;
  for (int i = 0; i < 600 && !again; ++i) {
    again = calls.ask<int>("stuck", ask);
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(again, -1);
  EXPECT_GE(gate.returned.load(), 2);
}

}  // namespace
}  // namespace pellora::platform
