#include "commands/task_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>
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

// A stoppable body that waits (as if stuck in the kernel) until let go, then
// tries to deliver 7; records every answer the call gets.
struct StuckBody {
  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  std::mutex mutex;
  std::vector<std::string> answers;
  std::promise<void> body_ended;

  void start(TaskRuntime& runtime, const std::shared_ptr<StoppableRun>& run) {
    runtime.spawn_stoppable<int>(
        run,
        [this, run]() -> int {
          released.wait();
          const int delivered = run->finish() ? 7 : -1;
          body_ended.set_value();
          return delivered;
        },
        [this](std::expected<int, std::string> r) { record(r ? std::to_string(*r) : r.error()); },
        [this] { record("cancelled"); });
  }
  void record(std::string answer) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(answer));
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return answers;
  }
};

TEST(TaskRuntime, AStoppedRunIsAnsweredWhileItsBodyIsStuckAndItsLateResultDropped) {
  auto shared = std::make_shared<state::CancelFlag>(false);
  StuckBody stuck;
  {
    TaskRuntime runtime;
    auto run = std::make_shared<StoppableRun>(shared);
    stuck.start(runtime, run);
    state::request_cancel(*shared);
    for (int i = 0; i < 6000 && stuck.recorded().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stuck.recorded(), std::vector<std::string>{"cancelled"});
    // A later command clears the shared flag: the stopped run stays stopped.
    state::clear_cancel(*shared);
    EXPECT_TRUE(state::is_cancelled(run->signal()));
    stuck.let_go.set_value();
    stuck.body_ended.get_future().wait();
  }  // the runtime has delivered (or dropped) everything here
  EXPECT_EQ(stuck.recorded(), std::vector<std::string>{"cancelled"});
}

TEST(TaskRuntime, ARunThatFinishedIsNotStoppedAfterwards) {
  auto shared = std::make_shared<state::CancelFlag>(false);
  StuckBody body;
  {
    TaskRuntime runtime;
    body.start(runtime, std::make_shared<StoppableRun>(shared));
    body.let_go.set_value();
    body.body_ended.get_future().wait();
    state::request_cancel(*shared);  // too late for this run
  }
  EXPECT_EQ(body.recorded(), std::vector<std::string>{"7"});
}

}  // namespace
}  // namespace pellora::commands
