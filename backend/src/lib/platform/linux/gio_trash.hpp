// The freedesktop.org Trash through GIO: the home trash for items on the home
// file system, the volume's own .Trash-<uid> elsewhere.
#pragma once

#include "platform/services.hpp"

namespace pellora::platform {

class GioTrash : public Trash {
 public:
  std::expected<void, std::string> move_to_trash(std::string_view path) override;
};

}  // namespace pellora::platform
