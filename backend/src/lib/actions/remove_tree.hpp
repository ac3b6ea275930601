// Permanent removal of one named item: relative to open folders, never
// following a link below the name nor onto another mount, bounded in open
// descriptors and stack.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace pellora::actions {

struct RemoveOptions {
  // Folders held open at once while descending; shallower ones are closed
  // and re-opened through ".." of their child on the way back up (and used
  // only when still the same folder).
  std::size_t max_open_folders = 32;
  // Called with a subfolder's name just before it is opened; tests use it to
  // swap the folder for a link at the worst moment.
  std::function<void(std::string_view name)> before_open_folder;
};

// The path is resolved as fs::locate does (links of other users in its
// folders refused, "." and ".." refused as the item). A folder (its own entry,
// not a link to one) is removed with everything below it on its own mount;
// anything else (file, link, socket, ...) is unlinked itself. The first entry
// that cannot be removed, or a folder mounted inside, stops the removal; what
// was removed stays removed. The error describes that failure.
std::expected<void, std::string> remove_path(std::string_view path, const RemoveOptions& options = {});

}  // namespace pellora::actions
