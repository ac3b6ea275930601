// The mount table; the folder test and the statvfs figures of a path, each
// on a worker with a time-out.
#include "platform/linux/volume_sources.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "fs/file_system_type.hpp"

namespace pellora::platform {

std::optional<std::string> ProcMountTable::read() { return fs::read_mount_table(file_); }

bool is_plain_folder(const std::string& path) {
  struct stat followed {};
  struct stat own {};
  return ::stat(path.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode) && ::lstat(path.c_str(), &own) == 0 &&
         !S_ISLNK(own.st_mode);
}

std::vector<std::optional<bool>> TimedVolumeProbe::plain_folders(std::span<const std::string> paths) {
  return calls_.ask_all<bool>(paths, is_plain_folder);
}

std::optional<FsFigures> TimedVolumeProbe::stats(const std::string& path) {
  const auto answer = calls_.ask<std::optional<FsFigures>>(path, [](const std::string& p) -> std::optional<FsFigures> {
    struct statvfs st {};
    if (::statvfs(p.c_str(), &st) != 0) return std::nullopt;
    return FsFigures{st.f_frsize, st.f_bsize, st.f_blocks, st.f_bavail};
  });
  return answer.value_or(std::nullopt);
}

}  // namespace pellora::platform
