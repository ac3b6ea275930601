// Move to Trash, permanent delete and quick-win clearing: item by item, every
// failure reported, never a failure as a whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "actions/remove_tree.hpp"
#include "state/scan_state.hpp"
#include "platform/services.hpp"

namespace pellora::actions {

struct DeleteResult {
  std::uint64_t deleted = 0;
  std::vector<std::string> failed;  // exactly as received, in request order

  bool operator==(const DeleteResult&) const = default;
};

struct ClearResult {
  std::uint64_t removed = 0;
  std::uint64_t bytes = 0;  // sizes recorded by the scan, not measured again
  std::uint64_t failed = 0;

  bool operator==(const ClearResult&) const = default;
};

// Each path is resolved as fs::locate does (links of other users in its
// folders refused, "." and ".." refused as the item) and the entry reached is
// what goes to the Trash or is removed.

// One Trash request per path, in order. Without a Trash every item fails.
DeleteResult delete_to_trash(std::span<const std::string> paths, platform::Trash* trash);

DeleteResult delete_permanent(std::span<const std::string> paths, const RemoveOptions& options = {});

// Moves the recorded files of one bucket that still exist to the Trash, one
// by one; files gone since the scan count nowhere. The key is removed when no
// file failed; otherwise it stays with its whole list. The map's lock is held
// only to copy the list and to remove the key.
ClearResult clear_bucket(const std::string& key, state::BucketFiles& buckets, platform::Trash* trash);

}  // namespace pellora::actions
