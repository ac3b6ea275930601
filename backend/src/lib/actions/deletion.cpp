#include "actions/deletion.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "fs/resolve.hpp"

namespace pellora::actions {
namespace {

std::expected<void, std::string> trash_path(const std::string& path, platform::Trash* trash) {
  auto located = fs::locate(path);
  if (!located) return std::unexpected(std::system_category().message(located.error()));
  if (trash == nullptr) return std::unexpected(std::string("no Trash on this system"));
  return trash->move_entry(located->folder.get(), located->name);
}

// What a recorded file comes to before anything is moved.
enum class Recorded { Gone, Present, Refused };

// Gone means what the existence test of a file that vanished says: its
// folders or itself cannot be reached (links followed at the end, as for the
// scan's own view of it). A path through another user's link, or a text that
// may name another file, is refused: the file is there, but not for sure.
Recorded examine(const std::expected<fs::Located, int>& located) {
  if (!located) return located.error() == ELOOP || located.error() == EILSEQ ? Recorded::Refused : Recorded::Gone;
  struct stat st {};
  return ::fstatat(located->folder.get(), located->name.c_str(), &st, 0) == 0 ? Recorded::Present : Recorded::Gone;
}

}  // namespace

DeleteResult delete_to_trash(std::span<const std::string> paths, platform::Trash* trash) {
  DeleteResult result;
  for (const std::string& path : paths) {
    if (trash_path(path, trash)) {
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

ClearResult clear_bucket(const std::string& key, state::BucketFiles& buckets, platform::Trash* trash) {
  // The compact list is copied: one allocation per folder, not per file.
  state::BucketList recorded;
  {
    std::lock_guard lock(buckets.mutex);
    if (auto it = buckets.map.find(key); it != buckets.map.end()) recorded = it->second;
  }

  // Each file is resolved and moved in turn, so no folder stays open for the
  // whole list; every item is tried, and moved ones count with their
  // recorded sizes.
  ClearResult result;
  recorded.for_each_file([&](const state::BucketGroup& group, std::size_t i) {
    const auto located = fs::locate(group.path(i));
    switch (examine(located)) {
      case Recorded::Gone: return;
      case Recorded::Refused: ++result.failed; return;
      case Recorded::Present: break;
    }
    if (trash != nullptr && trash->move_entry(located->folder.get(), located->name)) {
      ++result.removed;
      result.bytes += group.file_size(i);
    } else {
      ++result.failed;
    }
  });
  if (result.failed == 0) {
    // A scan that completed meanwhile replaced the map; the key goes from the
    // new one, as the caller re-scans after clearing anyway.
    std::lock_guard lock(buckets.mutex);
    buckets.map.erase(key);
  }
  return result;
}

}  // namespace pellora::actions
