/*
 * Tests TaskRuntime's three entry points. spawn_blocking hands the body's value, or a description
 * of what it threw, to a callback as std::expected. spawn_stoppable ties a body to a StoppableRun
 * over a shared CancelFlag. run_on queues a job on a named lane. Promises turn each asynchronous
 * callback into a blocking wait on the test thread. Several tests close a scope around the runtime
 * and rely on its destruction having run or dropped every queued job. StuckBody and LaneLog are
 * lock-guarded recorders that workers write and the test thread reads.
 */
#include "commands/task_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <numeric>
#include <vector>
#include <stdexcept>
#include <thread>

#include "platform/wait_for.hpp"

namespace pellora::commands {
namespace {

// The callback gets the body's return value inside std::expected, and the promise lets the test
// thread block until that delivery happens.
TEST(TaskRuntime, BlockingResultsComeBackOnATaskWorker) {
  TaskRuntime runtime;
  std::promise<std::expected<int, std::string>> done;
  runtime.spawn_blocking<int>([] { return 42; },
                              [&](std::expected<int, std::string> r) { done.set_value(std::move(r)); });
  EXPECT_EQ(done.get_future().get(), 42);
}

// A thrown exception arrives as the error side of the expected, with text containing both the word
// "panicked" and the exception's own message.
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
          // Only the callback that raises finished to kBodies calls set_value, so the promise is
          // set exactly once; a second set_value would throw.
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
  // The shared_future can be waited on without being consumed, and the test releases the body by
  // setting let_go.
  std::shared_future<void> released = let_go.get_future().share();
  std::mutex mutex;
  std::vector<std::string> answers;
  std::promise<void> body_ended;

  // The body blocks on released and then asks run->finish() whether it may deliver. The result
  // callback and the cancel callback both write into answers, so the test sees which of the two
  // the runtime chose. body_ended is set only after finish, so the test can wait until the body
  // thread is done with this object.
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

// Setting the shared flag must produce the "cancelled" answer while the body is still blocked on
// released.
TEST(TaskRuntime, AStoppedRunIsAnsweredWhileItsBodyIsStuckAndItsLateResultDropped) {
  auto shared = std::make_shared<state::CancelFlag>(false);
  StuckBody stuck;
  {
    TaskRuntime runtime;
    auto run = std::make_shared<StoppableRun>(shared);
    stuck.start(runtime, run);
    state::request_cancel(*shared);
    // Polls for up to 6000 × 5 ms = 30 s; the bound only guards against a hang.
    for (int i = 0; i < 6000 && stuck.recorded().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stuck.recorded(), std::vector<std::string>{"cancelled"});
    // A later command clears the shared flag: the stopped run stays stopped.
    state::clear_cancel(*shared);
    // The run keeps its own stopped state, so clearing the shared flag afterwards does not undo
    // it.
    EXPECT_TRUE(state::is_cancelled(run->signal()));
    stuck.let_go.set_value();
    // Waiting for body_ended keeps stuck in use only until the body thread has stopped touching
    // it, before the runtime goes away.
    stuck.body_ended.get_future().wait();
  }  // the runtime has delivered (or dropped) everything here
  // After the runtime is gone, the released body's late result still has not been recorded.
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
    // The body had already ended and delivered before the flag was set, so "7" is the only answer.
    state::request_cancel(*shared);  // too late for this run
  }
  EXPECT_EQ(body.recorded(), std::vector<std::string>{"7"});
}

// Lane jobs that record the order they start in and how many run at once.
class LaneLog {
 public:
  // Each enter raises running_ and keeps most_ at its peak; three enters with no leave in between
  // give running_ 3 and most_ 3.
  void enter(int job) {
    std::lock_guard lock(mutex_);
    started_.push_back(job);
    most_ = std::max(most_, ++running_);
  }
  void leave() {
    std::lock_guard lock(mutex_);
    --running_;
  }
  std::vector<int> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int running() {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int most() {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> started_;
  int running_ = 0;
  int most_ = 0;
};

// Each job sleeps 1 ms so any overlap would show. A most() of 1 proves the jobs ran one at a time,
// and a start order of 0..19 proves first-in, first-out.
TEST(TaskRuntime, OrderedLanesRunOneJobAtATimeInTheOrderGiven) {
  for (const TaskRuntime::Lane lane :
       {TaskRuntime::Lane::Keyring, TaskRuntime::Lane::SignIn, TaskRuntime::Lane::UsagePing}) {
    // A fresh log and runtime for each lane keep one lane's counts out of the next.
    LaneLog log;
    {
      TaskRuntime runtime;
      for (int i = 0; i < 20; ++i) {
        runtime.run_on(lane, [&log, i] {
          log.enter(i);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          log.leave();
        });
      }
    }  // the lanes have run everything here
    std::vector<int> in_order(20);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(log.started(), in_order);
    EXPECT_EQ(log.most(), 1);
  }
}

TEST(TaskRuntime, TheNetworkLaneRunsSideBySideUpToItsWidthAndQueuesTheRest) {
  constexpr int kWidth = static_cast<int>(TaskRuntime::kNetworkLaneWidth);
  LaneLog log;
  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  {
    TaskRuntime runtime;
    // kWidth + 3 jobs all block on released, so exactly kWidth of them can start and 3 must wait.
    for (int i = 0; i < kWidth + 3; ++i) {
      runtime.run_on(TaskRuntime::Lane::Network, [&log, released, i] {
        log.enter(i);
        released.wait();
        log.leave();
      });
    }
    // testing::wait_for polls until kWidth jobs are running at once.
    EXPECT_TRUE(testing::wait_for([&] { return log.running() == kWidth; }));
    // The others wait for a thread, first come first served.
    EXPECT_EQ(log.started().size(), static_cast<std::size_t>(kWidth));
    let_go.set_value();
  }
  EXPECT_EQ(log.started().size(), static_cast<std::size_t>(kWidth + 3));
  // most stays at kWidth because the three queued jobs only start as held jobs leave.
  EXPECT_EQ(log.most(), kWidth);
}

// The Network lane is filled to its width plus one queued job, and one Keyring job is held. A
// spawned task, a SignIn job and a UsagePing job must each still run.
TEST(TaskRuntime, AHeldLaneHoldsUpNoOtherLaneNorTheTasks) {
  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  TaskRuntime runtime;
  for (int i = 0; i < static_cast<int>(TaskRuntime::kNetworkLaneWidth); ++i) {
    runtime.run_on(TaskRuntime::Lane::Network, [released] { released.wait(); });
  }
  runtime.run_on(TaskRuntime::Lane::Keyring, [released] { released.wait(); });
  runtime.run_on(TaskRuntime::Lane::Network, [released] { released.wait(); });  // one waiting for a thread
  std::promise<void> task_ran;
  std::promise<void> sign_in_ran;
  std::promise<void> ping_ran;
  runtime.spawn([&] { task_ran.set_value(); });
  runtime.run_on(TaskRuntime::Lane::SignIn, [&] { sign_in_ran.set_value(); });
  runtime.run_on(TaskRuntime::Lane::UsagePing, [&] { ping_ran.set_value(); });
  // A bound for a hang, not a speed check: the held jobs never end by themselves.
  EXPECT_EQ(task_ran.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sign_in_ran.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(ping_ran.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Releasing lets every held job end before the runtime is destroyed.
  let_go.set_value();
}

}  // namespace
}  // namespace pellora::commands
