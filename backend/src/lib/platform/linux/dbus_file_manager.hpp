// Reveal on Linux: org.freedesktop.FileManager1.ShowItems on the session bus.
#pragma once

#include <string_view>

#include "platform/services.hpp"

namespace pellora::platform {

class DbusFileManager : public FileManager {
 public:
  // Sends ShowItems for the item's file:// URI when a file manager owns the
  // name or can be activated for it. The call does not wait for the file
  // manager's answer: it returns once the request has been handed to the bus.
  bool show_item(std::string_view path) override;
};

}  // namespace pellora::platform
