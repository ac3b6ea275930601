// Recording stand-ins for the platform services the file actions use.
#pragma once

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

// Moves nothing on disk: records requests and fails the paths it is told to.
class FakeTrash : public platform::Trash {
 public:
  std::expected<void, std::string> move_to_trash(std::string_view path) override {
    singles.emplace_back(path);
    if (refused.contains(std::string(path))) return std::unexpected(std::string("refused"));
    return {};
  }
  std::vector<bool> move_batch(std::span<const std::string> paths) override {
    batches.emplace_back(paths.begin(), paths.end());
    if (during_batch) during_batch();
    std::vector<bool> moved;
    for (const auto& p : paths) moved.push_back(!refused.contains(p));
    return moved;
  }
  std::set<std::string> refused;
  std::vector<std::string> singles;
  std::vector<std::vector<std::string>> batches;
  std::function<void()> during_batch;
};

}  // namespace pellora::testing
