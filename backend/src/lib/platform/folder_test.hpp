// The folder test of the long commands: does a path name a folder, links
// followed, whose files lie on a disk?
#pragma once

#include <fcntl.h>

#include <chrono>
#include <optional>
#include <string>

#include "fs/fd.hpp"
#include "fs/file_system_type.hpp"
#include "platform/linux/timed_calls.hpp"

namespace pellora::platform {

// Nothing when the path names such a folder; otherwise the text the command
// rejects with. A path holding a NUL byte would name a shorter path to the
// system, so it is never a folder here. Neither is a path on a volume that
// does not answer within a few seconds (a dead network share): the test runs
// on a worker of its own, so no command task waits on it for ever. A folder of
// a kernel pseudo file system (/proc, /sys, ...) holds only the kernel's views
// of processes and devices, some of them endless: it is refused by name.
inline std::optional<std::string> folder_refusal(const std::string& path) {
  static const std::string not_a_folder = "not a folder";
  if (path.find('\0') != std::string::npos) return not_a_folder;
  const auto refusal = [](const std::string& p) -> std::optional<std::string> {
    const fs::Fd fd(::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return not_a_folder;
    if (const auto type = fs::pseudo_type_of(fd.get())) {
      return std::string(*type) + " is a kernel file system, not files on a disk";
    }
    return std::nullopt;
  };
  static TimedCalls calls(std::chrono::seconds(3));
  return calls.ask<std::optional<std::string>>(path, refusal).value_or(not_a_folder);
}

}  // namespace pellora::platform
