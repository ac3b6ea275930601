// The volume list (mount points of real file systems) and volume usage.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system_type.hpp"
#include "platform/services.hpp"

namespace pellora::actions {

using fs::MountEntry;

// Pseudo and system file systems (proc, sysfs, tmpfs, overlay, ...) and the
// kernel's and the desktop's private mount areas are not volumes a user picks.
bool is_user_volume(const MountEntry& entry);

using PathTest = std::function<bool(const std::string&)>;

// The mount points to offer after "/", in table order: user volumes that pass
// `keep`, "/" never, each device once at its first such mount point (the
// root's device counts as listed at "/"), each mount point once. A device's
// bind-mounted file therefore does not hide its folder mounted elsewhere.
std::vector<std::string> volume_candidates(std::string_view mountinfo, const PathTest& keep);

// "/" first, then the candidates that are plain folders, as text (U+FFFD for
// invalid UTF-8), sorted stably bytewise. The mount points are asked all at
// once with a time-out; one that does not answer (a dead network share) is
// listed, its usage then unknown. An unreadable table gives ["/"].
std::vector<std::string> list_drives(platform::Services& services);

struct DiskUsage {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

// Fragment size (the preferred block size when that is 0) times the block
// counts, in unsigned 64-bit arithmetic; nullopt when the total is 0.
std::optional<DiskUsage> usage_from_figures(const platform::FsFigures& figures);

// nullopt for a path holding a NUL, a failure, a file system of no blocks, or
// a volume that does not answer within the probe's time-out.
std::optional<DiskUsage> disk_usage(std::string_view path, platform::Services& services);

}  // namespace pellora::actions
