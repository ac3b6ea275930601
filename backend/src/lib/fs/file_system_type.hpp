// What kind of file system a folder lies on: the mount table's lines, and
// which types are the kernel's pseudo file systems (proc, sysfs, cgroup,
// devtmpfs, ...), whose files are views of processes, devices and the kernel's
// own settings that no disk holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::fs {

// One line of /proc/self/mountinfo, with the mount point's octal escapes
// (\040 for a blank, ...) decoded back to its bytes.
struct MountEntry {
  std::string device;  // major:minor
  std::string mount_point;
  std::string fs_type;
};

std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The whole text of a mount table file (proc files report no size); nullopt
// when it cannot be read.
std::optional<std::string> read_mount_table(const std::string& file = "/proc/self/mountinfo");

// Whether a type, as the mount table names it, is a kernel pseudo file system.
bool is_pseudo_type(std::string_view type);

// The mount table's type of the file system on one device; asked only when
// statfs's magic cannot tell.
using MountTypeQuery = std::function<std::optional<std::string>()>;

// The pseudo type that a file system with this statfs magic is, or nothing
// for a real one. A magic that a pseudo type shares with a real one (devtmpfs
// reports tmpfs's) is settled by `mount_type`; without an answer it counts
// as the real one.
std::optional<std::string_view> pseudo_type(std::int64_t magic, const MountTypeQuery& mount_type);

// The same for the file system whose device is `device`, asking this
// process's mount table when the magic cannot tell.
std::optional<std::string_view> pseudo_type(std::int64_t magic, dev_t device);

// The same for the file system of an open file (an O_PATH descriptor will
// do); nothing when it cannot be asked.
std::optional<std::string_view> pseudo_type_of(int fd);

}  // namespace pellora::fs
