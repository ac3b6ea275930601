// The asynchronous task runtime the long commands run on: a few workers for
// tasks, which only wait and answer, and an elastic pool of threads for blocking
// file-system work.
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

  explicit TaskRuntime(std::size_t task_workers = 2, std::size_t max_blocking_threads = 512);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs a task on a worker. A task that throws is a bug; the runtime survives.
  void spawn(Job task);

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
