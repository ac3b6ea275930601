// Calls that a dead network or FUSE mount may never answer (stat, statvfs):
// each runs on a worker thread of its own and is given up on after a
// time-out. The worker is left to finish whenever the kernel lets it go; its
// answer is then dropped. A path whose earlier call still hangs is not asked
// again until that call returns, so a dead mount holds one worker, not one
// per request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace pellora::platform {

class TimedCalls {
 public:
  explicit TimedCalls(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Asks `call` about every path at once and waits for all of them until one
  // deadline; nothing for each path that has not answered by then.
  template <class T>
  std::vector<std::optional<T>> ask_all(std::span<const std::string> paths,
                                        std::function<T(const std::string&)> call) {
    auto batch = std::make_shared<Batch<T>>(paths.size());
    std::vector<bool> started(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i) started[i] = start(paths[i], batch, i, call);
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    std::unique_lock lock(shared_->mutex);
    shared_->answered.wait_until(lock, deadline, [&] {
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (started[i] && !batch->answers[i]) return false;
      }
      return true;
    });
    return batch->answers;
  }

  template <class T>
  std::optional<T> ask(const std::string& path, std::function<T(const std::string&)> call) {
    return ask_all<T>(std::span<const std::string>(&path, 1), std::move(call)).front();
  }

 private:
  // What the callers and the workers share; it outlives both.
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    std::multiset<std::string> pending;
  };

  template <class T>
  struct Batch {
    explicit Batch(std::size_t n) : answers(n) {}
    std::vector<std::optional<T>> answers;  // guarded by Shared::mutex
  };

  template <class T>
  bool start(const std::string& path, const std::shared_ptr<Batch<T>>& batch, std::size_t i,
             const std::function<T(const std::string&)>& call) {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->pending.contains(path)) return false;
      shared_->pending.insert(path);
    }
    try {
      std::thread([shared = shared_, batch, i, path, call] {
        T value = call(path);
        std::lock_guard lock(shared->mutex);
        batch->answers[i] = std::move(value);
        shared->pending.erase(shared->pending.find(path));
        shared->answered.notify_all();
      }).detach();
      return true;
    } catch (const std::system_error&) {
      // No thread to spare: the path goes unanswered, as if it hung.
      std::lock_guard lock(shared_->mutex);
      shared_->pending.erase(shared_->pending.find(path));
      return false;
    }
  }

  std::chrono::milliseconds timeout_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace pellora::platform
