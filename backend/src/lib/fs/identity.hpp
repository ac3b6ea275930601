// Telling mounts apart: a bind mount shows the same device as its source, so
// only the kernel's mount id says whether a folder lies on another mount.
#pragma once

#include <cstdint>
#include <optional>

namespace pellora::fs {

// The mount an open file lies on: the mount id, or on kernels that do not
// report one, its device (which still tells other file systems apart).
// Nothing when the descriptor cannot be asked.
std::optional<std::uint64_t> mount_key(int fd);

}  // namespace pellora::fs
