// Reads the mount table whole (proc files report no size); the folder test
// and the statvfs figures of a path, each on a worker with a time-out.
#include "platform/linux/volume_sources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace pellora::platform {

std::optional<std::string> ProcMountTable::read() {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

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
