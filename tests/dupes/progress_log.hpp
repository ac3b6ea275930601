// Records dupe-progress pairs from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace pellora::testing {

// Collects (done, total) progress pairs in arrival order under a mutex, so callbacks fired from
// worker threads can be recorded without a data race.
class ProgressLog {
 public:
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  void add(std::uint64_t done, std::uint64_t total) {
    std::lock_guard lock(mutex_);
    pairs_.emplace_back(done, total);
  }
  // Returns a copy taken under the lock, so the caller can sort it while workers keep adding.
  std::vector<Pair> pairs() {
    std::lock_guard lock(mutex_);
    return pairs_;
  }

 private:
  std::mutex mutex_;
  std::vector<Pair> pairs_;
};

}  // namespace pellora::testing
