#include "scan/progress.hpp"

#include "json/json_writer.hpp"
#include "scan/records.hpp"

namespace pellora::scan {

void emit_progress(commands::EventSink* window, std::uint64_t files, std::uint64_t bytes, std::string_view path) {
  if (window == nullptr) return;
  json::JsonWriter w(64 + path.size());
  w.begin_object().key("files").u64(files).key("bytes").u64(bytes).key("path").string(path).end_object();
  try {
    window->emit("scan-progress", w.take());
  } catch (...) {
    // Progress is advisory: the walk goes on without it.
  }
}

void ProgressMeter::count(std::span<const std::uint64_t> sizes, std::string_view folder_path) {
  if (sizes.empty()) return;
  std::lock_guard lock(mutex_);
  for (const std::uint64_t size : sizes) {
    ++files_;
    bytes_ += size;
    if (files_ % kProgressEvery == 0) emit_progress(window_, files_, bytes_, folder_path);
  }
}

}  // namespace pellora::scan
