// Recording stand-ins for the platform services the file actions use.
#pragma once

#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace pellora::testing {

class FakeOpener : public platform::Opener {
 public:
  std::expected<void, std::string> open(std::string_view address) override {
    opened.emplace_back(address);
    if (!error.empty()) return std::unexpected(error);
    return {};
  }
  std::vector<std::string> opened;
  std::string error;  // non-empty: starting fails with this text
};

class FakeFileManager : public platform::FileManager {
 public:
  bool show_item(std::string_view path) override {
    shown.emplace_back(path);
    return available;
  }
  std::vector<std::string> shown;
  bool available = true;
};

// Moves nothing on disk: records where each entry it was handed lies (its
// folder as the kernel names it, and its name) and refuses the paths it is
// told to.
class FakeTrash : public platform::Trash {
 public:
  std::expected<void, std::string> move_entry(int folder, std::string_view name) override {
    std::string path = folder_path(folder);
    if (path != "/") path += "/";
    path += name;
    moved.push_back(path);
    if (during_move) during_move();
    if (refused.contains(path)) return std::unexpected(std::string("refused"));
    return {};
  }
  std::set<std::string> refused;
  std::vector<std::string> moved;
  std::function<void()> during_move;

 private:
  static std::string folder_path(int fd) {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
  }
};

}  // namespace pellora::testing
