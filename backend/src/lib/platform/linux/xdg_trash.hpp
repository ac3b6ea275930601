// The freedesktop.org Trash, so file managers can restore what was moved: the
// home trash for items on the home trash's mount, a volume's own
// .Trash/<uid> or .Trash-<uid> elsewhere.
#pragma once

#include "platform/services.hpp"

namespace pellora::platform {

class XdgTrash : public Trash {
 public:
  // Records the entry's location at the moment it moves (the folder as the
  // kernel knows it, so no link of the path given is recorded), then renames
  // that very entry into the trash. Volumes on tmpfs or ramfs, read-only ones
  // and those without a usable trash folder refuse the item.
  std::expected<void, std::string> move_entry(int folder, std::string_view name) override;
};

}  // namespace pellora::platform
