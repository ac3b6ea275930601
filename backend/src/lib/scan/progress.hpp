// Progress of a running walk: one scan-progress event each time the count of
// files reaches a multiple of 500, in increasing order, whichever thread
// counts the file.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "commands/call.hpp"

namespace pellora::scan {

inline constexpr std::uint64_t kProgressEvery = 500;

class ProgressMeter {
 public:
  explicit ProgressMeter(commands::EventSink* window) : window_(window) {}

  // Counts files met in the folder at `folder_path`, in their order, by size.
  // Events are sent under the lock, so they leave in order and every event's
  // bytes are the sum of exactly its files' sizes.
  void count(std::span<const std::uint64_t> sizes, std::string_view folder_path);

 private:
  commands::EventSink* window_;
  std::mutex mutex_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
};

// Sends one scan-progress event; a failed emission is dropped.
void emit_progress(commands::EventSink* window, std::uint64_t files, std::uint64_t bytes, std::string_view path);

}  // namespace pellora::scan
