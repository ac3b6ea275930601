// Opening a file below a held folder without following any symbolic link on
// the way, however long the relative path.
#pragma once

#include <expected>
#include <string>

#include "fs/fd.hpp"

namespace pellora::fs {

// Opens `rel` (names joined by "/", never "..", NUL-terminated) below the folder open as
// `dir`. No component is followed if it is a symbolic link, the last one
// included: such a path fails with ELOOP (ENOTDIR where a folder was
// expected). `rel` may be longer than PATH_MAX. The error is an errno value.
std::expected<Fd, int> open_beneath(int dir, const char* rel, int flags);
inline std::expected<Fd, int> open_beneath(int dir, const std::string& rel, int flags) {
  return open_beneath(dir, rel.c_str(), flags);
}

}  // namespace pellora::fs
