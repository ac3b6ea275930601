// Where volume facts come from on Linux: /proc/self/mountinfo and statvfs.
#pragma once

#include <string>

#include "platform/services.hpp"

namespace pellora::platform {

class ProcMountTable : public MountTable {
 public:
  explicit ProcMountTable(std::string file = "/proc/self/mountinfo") : file_(std::move(file)) {}
  std::optional<std::string> read() override;

 private:
  std::string file_;
};

class StatvfsStats : public FsStats {
 public:
  std::optional<FsFigures> stats(const std::string& path) override;
};

}  // namespace pellora::platform
