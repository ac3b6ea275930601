// The only state the back end keeps between commands: the stop request shared by
// the two long operations, and the files of each quick-win bucket of the last
// completed scan (what clear_bucket moves to the Trash).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/bucket_list.hpp"

namespace pellora::state {

using BucketMap = std::unordered_map<std::string, BucketList>;

// The map and its one lock. The lock is held only to replace the map, copy one
// list or remove one key, never during file-system work.
struct BucketFiles {
  std::mutex mutex;
  BucketMap map;
};

using CancelFlag = std::atomic<bool>;

struct ScanState {
  // Shared handles: the blocking work of a scan keeps its own copies after the
  // command call that started it has returned. Only plain loads and stores are
  // used on the flag; it publishes nothing but itself.
  std::shared_ptr<CancelFlag> cancel = std::make_shared<CancelFlag>(false);
  std::shared_ptr<BucketFiles> bucket_files = std::make_shared<BucketFiles>();
};

inline bool is_cancelled(const CancelFlag& flag) { return flag.load(std::memory_order_relaxed); }
inline void request_cancel(CancelFlag& flag) { flag.store(true, std::memory_order_relaxed); }
inline void clear_cancel(CancelFlag& flag) { flag.store(false, std::memory_order_relaxed); }

// What long work polls: the shared cancel flag, and the stop flag of its own
// run where it has one (which stays set when a later command clears the
// shared flag). A flag on its own converts to a signal.
class StopSignal {
 public:
  StopSignal(const CancelFlag& flag) : shared_(&flag), own_(&flag) {}  // NOLINT: implicit on purpose
  StopSignal(const CancelFlag& shared, const CancelFlag& own) : shared_(&shared), own_(&own) {}

  bool stopped() const { return is_cancelled(*shared_) || is_cancelled(*own_); }

 private:
  const CancelFlag* shared_;
  const CancelFlag* own_;
};

inline bool is_cancelled(const StopSignal& signal) { return signal.stopped(); }

}  // namespace pellora::state
