#include "actions/deletion.hpp"

#include <sys/stat.h>

namespace pellora::actions {

DeleteResult delete_to_trash(std::span<const std::string> paths, platform::Trash* trash) {
  DeleteResult result;
  for (const std::string& path : paths) {
    if (trash != nullptr && trash->move_to_trash(path)) {
      ++result.deleted;
    } else {
      result.failed.push_back(path);
    }
  }
  return result;
}

DeleteResult delete_permanent(std::span<const std::string> paths, const RemoveOptions& options) {
  DeleteResult result;
  for (const std::string& path : paths) {
    if (remove_path(path, options)) {
      ++result.deleted;
    } else {
      result.failed.push_back(path);
    }
  }
  return result;
}

ClearResult tally_batch(std::span<const state::BucketFile> files, const std::vector<bool>& moved) {
  ClearResult result;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i < moved.size() && moved[i]) {
      ++result.removed;
      result.bytes += files[i].size;
    } else {
      ++result.failed;
    }
  }
  return result;
}

bool path_exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

ClearResult clear_bucket(const std::string& key, state::BucketFiles& buckets, platform::Trash* trash,
                         const std::function<bool(const std::string&)>& exists) {
  // The compact list is copied: one allocation per folder, not per file.
  state::BucketList recorded;
  {
    std::lock_guard lock(buckets.mutex);
    if (auto it = buckets.map.find(key); it != buckets.map.end()) recorded = it->second;
  }

  // Files gone since the scan count nowhere.
  std::vector<state::BucketFile> present;
  std::vector<std::string> paths;
  recorded.for_each_file([&](const state::BucketGroup& group, std::size_t i) {
    std::string path = group.path(i);
    if (!exists(path)) return;
    paths.push_back(path);
    present.push_back({std::move(path), group.file_size(i)});
  });

  ClearResult result;
  if (!present.empty()) {
    // The batch tries every item and says which moved, so moved items count as
    // removed and the rest as failed, with no second attempt.
    const std::vector<bool> moved = trash != nullptr ? trash->move_batch(paths) : std::vector<bool>(paths.size());
    result = tally_batch(present, moved);
  }
  if (result.failed == 0) {
    // A scan that completed meanwhile replaced the map; the key goes from the
    // new one, as the caller re-scans after clearing anyway.
    std::lock_guard lock(buckets.mutex);
    buckets.map.erase(key);
  }
  return result;
}

}  // namespace pellora::actions
