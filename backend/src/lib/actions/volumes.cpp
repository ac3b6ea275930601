// list_drives and disk_usage: a pure filter over the mount table, then the
// folder test of the survivors through the platform's timed probe; statvfs
// arithmetic kept apart from the call.
#include "actions/volumes.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "json/utf8.hpp"

namespace pellora::actions {
namespace {

bool under(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// The mount points of user volumes after "/", each once: the points
// volume_candidates may ask about.
std::vector<std::string> user_volume_points(std::string_view mountinfo) {
  std::unordered_set<std::string> seen{"/"};
  std::vector<std::string> points;
  for (const MountEntry& e : fs::parse_mountinfo(mountinfo)) {
    if (is_user_volume(e) && seen.insert(e.mount_point).second) points.push_back(e.mount_point);
  }
  return points;
}

}  // namespace

bool is_user_volume(const MountEntry& entry) {
  // Besides the kernel's pseudo file systems: memory, image and layered file
  // systems and desktop helpers' FUSE mounts, which no user picks as a volume.
  static const std::unordered_set<std::string_view> kNotVolumes = {
      "tmpfs",  "overlay", "squashfs", "ramfs", "rootfs", "none", "zonefs", "fuse.gvfsd-fuse", "fuse.portal",
      "cifs.spnego"};
  if (fs::is_pseudo_type(entry.fs_type) || kNotVolumes.contains(entry.fs_type)) return false;
  const std::string_view mp = entry.mount_point;
  if (mp.empty() || mp.front() != '/') return false;
  // Kernel and runtime areas; removable media that udisks mounts under
  // /run/media/<user> stay.
  for (std::string_view system_area : {"/proc", "/sys", "/dev", "/boot", "/snap"}) {
    if (under(mp, system_area)) return false;
  }
  if (under(mp, "/run") && !under(mp, "/run/media")) return false;
  return true;
}

std::vector<std::string> volume_candidates(std::string_view mountinfo, const PathTest& keep) {
  const auto entries = fs::parse_mountinfo(mountinfo);
  std::unordered_set<std::string> seen_devices;
  for (const MountEntry& e : entries) {
    if (e.mount_point == "/") seen_devices.insert(e.device);
  }
  // A point mounted over again shows only its top mount, so it is listed once.
  std::unordered_set<std::string> seen_points{"/"};
  std::vector<std::string> points;
  for (const MountEntry& e : entries) {
    if (seen_points.contains(e.mount_point) || !is_user_volume(e) || !keep(e.mount_point)) continue;
    if (!seen_devices.insert(e.device).second) continue;
    seen_points.insert(e.mount_point);
    points.push_back(e.mount_point);
  }
  return points;
}

std::vector<std::string> list_drives(platform::Services& services) {
  std::vector<std::string> drives{"/"};
  std::optional<std::string> table;
  if (services.mounts) table = services.mounts->read();
  if (!table) return drives;

  const std::vector<std::string> points = user_volume_points(*table);
  std::vector<std::optional<bool>> answers(points.size());
  if (services.volumes) answers = services.volumes->plain_folders(points);
  std::unordered_map<std::string, bool> plain;
  for (std::size_t i = 0; i < points.size() && i < answers.size(); ++i) plain[points[i]] = answers[i].value_or(true);
  const auto keep = [&plain](const std::string& point) {
    const auto it = plain.find(point);
    return it == plain.end() || it->second;
  };

  std::vector<std::string> texts;
  for (const std::string& point : volume_candidates(*table, keep)) texts.push_back(json::to_text(point));
  // std::string compares as unsigned bytes, so upper case sorts first.
  std::stable_sort(texts.begin(), texts.end());
  drives.insert(drives.end(), texts.begin(), texts.end());
  return drives;
}

std::optional<DiskUsage> usage_from_figures(const platform::FsFigures& figures) {
  const std::uint64_t block = figures.fragment_size != 0 ? figures.fragment_size : figures.block_size;
  // Wrapping products, as unsigned 64-bit arithmetic does; sizes that large
  // do not exist.
  const DiskUsage usage{figures.blocks * block, figures.available * block};
  if (usage.total == 0) return std::nullopt;
  return usage;
}

std::optional<DiskUsage> disk_usage(std::string_view path, platform::Services& services) {
  if (path.find('\0') != std::string_view::npos || !services.volumes) return std::nullopt;
  const auto figures = services.volumes->stats(std::string(path));
  if (!figures) return std::nullopt;
  return usage_from_figures(*figures);
}

}  // namespace pellora::actions
