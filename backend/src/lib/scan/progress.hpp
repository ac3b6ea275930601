// Progress of a running walk: one scan-progress event each time the count of
// files reaches a multiple of 500, in increasing order, whichever thread
// counts the file, naming the folder that holds that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call.hpp"

namespace pellora::scan {

inline constexpr std::uint64_t kProgressEvery = 500;
// A thread that finds the meter busy keeps up to this many files before it
// waits for the meter.
inline constexpr std::size_t kProgressPendingLimit = 4096;

// Files one thread has met but not yet counted, because the meter was busy:
// their sizes in order, and where each folder's run of them ends.
struct PendingFiles {
  struct Folder {
    std::size_t end;  // in sizes
    std::string path;
  };
  std::vector<std::uint64_t> sizes;
  std::vector<Folder> folders;
};

class ProgressMeter {
 public:
  explicit ProgressMeter(commands::EventSink* window) : window_(window) {}

  // Counts files met in the folder at `folder_path`, in their order, by size,
  // after what the thread kept in `pending` earlier. Events are sent under the
  // meter's lock, so they leave in order and every event's bytes are the sum
  // of exactly its files' sizes. Every folder with files takes the lock once,
  // so on a busy meter the files wait in `pending` instead of the thread.
  void count(std::span<const std::uint64_t> sizes, std::string_view folder_path, PendingFiles& pending);
  // Counts what a thread has kept, waiting for the meter if need be.
  void drain(PendingFiles& pending);

 private:
  void count_locked(std::span<const std::uint64_t> sizes, std::string_view folder_path);
  void count_pending_locked(PendingFiles& pending);

  commands::EventSink* window_;
  std::mutex mutex_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
};

// Sends one scan-progress event; a failed emission is dropped.
void emit_progress(commands::EventSink* window, std::uint64_t files, std::uint64_t bytes, std::string_view path);

}  // namespace pellora::scan
