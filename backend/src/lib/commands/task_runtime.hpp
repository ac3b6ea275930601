// The asynchronous task runtime the long commands run on: a few workers for
// tasks, which only wait and answer, an elastic pool of threads for blocking
// file-system work, and the lanes of the commands that wait on the network, a
// prompt or the browser.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/stoppable_run.hpp"

namespace pellora::commands {

class TaskRuntime {
 public:
  using Job = std::move_only_function<void()>;

  // Each lane runs its jobs on threads of its own, beside the task workers and
  // the other lanes, so what waits on one holds up nothing else. Threads start
  // with the first job that finds none idle and are kept.
  enum class Lane {
    Keyring,    // one job at a time, in the order given
    SignIn,     // one job at a time, in the order given
    Network,    // up to kNetworkLaneWidth side by side; the rest wait in order
    UsagePing,  // one job at a time, in the order given; never behind the network lane's uploads
  };
  static constexpr std::size_t kNetworkLaneWidth = 8;

  explicit TaskRuntime(std::size_t task_workers = 2, std::size_t max_blocking_threads = 512);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs a task on a worker. A task that throws is a bug; the runtime survives.
  void spawn(Job task);

  // Runs a job on the lane; a job that throws is a bug, as for tasks.
  void run_on(Lane lane, Job job);

  // Runs body on a blocking thread, then hands its result, or the runtime's
  // description of how it ended abnormally, to `then` on a task worker.
  template <class T>
  void spawn_blocking(std::move_only_function<T()> body,
                      std::move_only_function<void(std::expected<T, std::string>)> then);

  // As spawn_blocking, for a body that `run` can stop: once a stop request is
  // seen (within a few hundredths of a second), `on_stop` answers the call
  // and `then` is not called, whatever the body does or delivers later.
  template <class T>
  void spawn_stoppable(std::shared_ptr<StoppableRun> run, std::move_only_function<T()> body,
                       std::move_only_function<void(std::expected<T, std::string>)> then,
                       std::move_only_function<void()> on_stop);

  // The runtime's description of a task that threw.
  static std::string panic_text(std::string_view task, std::exception_ptr error);

 private:
  struct Pool;
  class StopWatcher;
  void run_blocking(Job job);
  void watch(std::shared_ptr<StoppableRun> run, Job on_stop);
  void forget(const StoppableRun* run);

  std::unique_ptr<Pool> tasks_;
  std::unique_ptr<Pool> blocking_;
  std::unique_ptr<StopWatcher> watcher_;
  std::unique_ptr<Pool> lanes_[4];  // by Lane
};

template <class T>
void TaskRuntime::spawn_blocking(std::move_only_function<T()> body,
                                 std::move_only_function<void(std::expected<T, std::string>)> then) {
  run_blocking([this, body = std::move(body), then = std::move(then)]() mutable {
    std::expected<T, std::string> result = std::unexpected(std::string());
    try {
      result = body();
    } catch (...) {
      result = std::unexpected(panic_text("blocking task", std::current_exception()));
    }
    spawn([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
  });
}

template <class T>
void TaskRuntime::spawn_stoppable(std::shared_ptr<StoppableRun> run, std::move_only_function<T()> body,
                                  std::move_only_function<void(std::expected<T, std::string>)> then,
                                  std::move_only_function<void()> on_stop) {
  watch(run, std::move(on_stop));
  spawn_blocking<T>(std::move(body),
                    [this, run, then = std::move(then)](std::expected<T, std::string> result) mutable {
                      forget(run.get());
                      // A stopped run was answered already; its late result goes.
                      if (run->settle()) then(std::move(result));
                    });
}

}  // namespace pellora::commands
