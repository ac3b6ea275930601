// Where volume facts come from on Linux: /proc/self/mountinfo, and stat and
// statvfs asked with a time-out.
#pragma once

#include <chrono>
#include <string>

#include "platform/linux/timed_calls.hpp"
#include "platform/services.hpp"

namespace pellora::platform {

class ProcMountTable : public MountTable {
 public:
  explicit ProcMountTable(std::string file = "/proc/self/mountinfo") : file_(std::move(file)) {}
  std::optional<std::string> read() override;

 private:
  std::string file_;
};

// True when the path is a folder when links are followed and is not itself a
// link (a bind-mounted file or a link to a folder drops out).
bool is_plain_folder(const std::string& path);

class TimedVolumeProbe : public VolumeProbe {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

  explicit TimedVolumeProbe(std::chrono::milliseconds timeout = kDefaultTimeout) : calls_(timeout) {}
  std::vector<std::optional<bool>> plain_folders(std::span<const std::string> paths) override;
  std::optional<FsFigures> stats(const std::string& path) override;

 private:
  TimedCalls calls_;
};

}  // namespace pellora::platform
