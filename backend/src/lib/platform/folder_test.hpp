// The folder test of the long commands: does a path name a folder, links
// followed?
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/linux/timed_calls.hpp"

namespace pellora::platform {

// A path holding a NUL byte would name a shorter path to the system, so it is
// never a folder here. Neither is a path on a volume that does not answer
// within a few seconds (a dead network share): the test runs on a worker of
// its own, so no command task waits on it for ever.
inline bool is_folder(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  static TimedCalls calls(std::chrono::seconds(3));
  return calls
      .ask<bool>(path,
                 [](const std::string& p) {
                   struct stat st {};
                   return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                 })
      .value_or(false);
}

}  // namespace pellora::platform
