/*
 * Counts the files that walker threads meet and sends a progress event on every 500th file,
 * through one meter guarded by a mutex. A thread that cannot take the lock at once parks its files
 * in its own PendingFiles, marking where each folder's run ends. Its next count or drain replays
 * them under the lock, before any new files, so the counts stay in the order the files were met.
 */
#include "scan/progress.hpp"

#include "json/json_writer.hpp"
#include "scan/records.hpp"

namespace pellora::scan {

void emit_progress(commands::EventSink* window, std::uint64_t files, std::uint64_t bytes, std::string_view path) {
  // A null sink turns progress off, and every exception from emit is swallowed.
  if (window == nullptr) return;
  json::JsonWriter w(64 + path.size());
  w.begin_object().key("files").u64(files).key("bytes").u64(bytes).key("path").string(path).end_object();
  try {
    window->emit("scan-progress", w.take());
  } catch (...) {
    // Progress is advisory: the walk goes on without it.
  }
}

void ProgressMeter::count(std::span<const std::uint64_t> sizes, std::string_view folder_path,
                          PendingFiles& pending) {
  if (sizes.empty()) return;
  std::unique_lock lock(mutex_, std::defer_lock);
  // With 4000 sizes kept and 200 more arriving, 4200 exceeds 4096, so the thread blocks on the
  // lock instead of keeping more.
  if (pending.sizes.size() + sizes.size() <= kProgressPendingLimit) {
    if (!lock.try_lock()) {
      pending.sizes.insert(pending.sizes.end(), sizes.begin(), sizes.end());
      pending.folders.push_back({pending.sizes.size(), std::string(folder_path)});
      return;
    }
  } else {
    lock.lock();
  }
  count_pending_locked(pending);
  count_locked(sizes, folder_path);
}

void ProgressMeter::drain(PendingFiles& pending) {
  if (pending.sizes.empty()) return;
  std::lock_guard lock(mutex_);
  count_pending_locked(pending);
}

void ProgressMeter::count_pending_locked(PendingFiles& pending) {
  std::size_t begin = 0;
  for (const PendingFiles::Folder& folder : pending.folders) {
    // Each end is an index into sizes, so a folder's run spans from the previous folder's end up
    // to its own.
    count_locked(std::span(pending.sizes).subspan(begin, folder.end - begin), folder.path);
    begin = folder.end;
  }
  pending.sizes.clear();
  pending.folders.clear();
}

void ProgressMeter::count_locked(std::span<const std::uint64_t> sizes, std::string_view folder_path) {
  for (const std::uint64_t size : sizes) {
    ++files_;
    bytes_ += size;
    // The event's bytes include the file that reached the multiple, and the path given is its
    // folder's.
    if (files_ % kProgressEvery == 0) emit_progress(window_, files_, bytes_, folder_path);
  }
}

}  // namespace pellora::scan
