#include "commands/task_runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace pellora::commands {
namespace {

TEST(TaskRuntime, BlockingResultsComeBackOnATaskWorker) {
  TaskRuntime runtime;
  std::promise<std::expected<int, std::string>> done;
  runtime.spawn_blocking<int>([] { return 42; },
                              [&](std::expected<int, std::string> r) { done.set_value(std::move(r)); });
  EXPECT_EQ(done.get_future().get(), 42);
}

TEST(TaskRuntime, ABlockingBodyThatThrowsIsDescribedNotLost) {
  TaskRuntime runtime;
  std::promise<std::expected<int, std::string>> done;
  runtime.spawn_blocking<int>([]() -> int { throw std::runtime_error("disk on fire"); },
                              [&](std::expected<int, std::string> r) { done.set_value(std::move(r)); });
  const auto r = done.get_future().get();
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("panicked"), std::string::npos);
  EXPECT_NE(r.error().find("disk on fire"), std::string::npos);
}

TEST(TaskRuntime, ManyBlockingBodiesRunAtOnce) {
  // Each body waits for all the others: this only finishes when the pool grows.
  constexpr int kBodies = 16;
  TaskRuntime runtime;
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  for (int i = 0; i < kBodies; ++i) {
    runtime.spawn_blocking<int>(
        [&] {
          ++arrived;
          while (arrived.load() < kBodies) std::this_thread::yield();
          return 0;
        },
        [&](std::expected<int, std::string>) {
          if (++finished == kBodies) all_done.set_value();
        });
  }
  all_done.get_future().wait();
  EXPECT_EQ(finished.load(), kBodies);
}

}  // namespace
}  // namespace pellora::commands
