// The folder test of the long commands: does a path name a folder, links
// followed?
#pragma once

#include <sys/stat.h>

#include <string>

namespace pellora::platform {

// A path holding a NUL byte would name a shorter path to the system, so it is
// never a folder here.
inline bool is_folder(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pellora::platform
