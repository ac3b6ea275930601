// openat2 with RESOLVE_NO_SYMLINKS does the whole walk in one call; a path
// beyond PATH_MAX is opened in pieces, each below the folder the last one
// reached. Kernels without openat2 get one O_NOFOLLOW open per component.
#include "fs/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string_view>

namespace pellora::fs {
namespace {

std::atomic<bool> g_no_openat2{false};

std::expected<Fd, int> open_one_by_one(int dir, std::string_view rel, int flags) {
  Fd held;
  int at = dir;
  while (true) {
    const auto slash = rel.find('/');
    const std::string name(rel.substr(0, slash));
    if (slash == std::string_view::npos) {
      Fd fd(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
      if (!fd) return std::unexpected(errno);
      struct stat st {};
      // O_PATH | O_NOFOLLOW opens a link itself instead of failing.
      if ((flags & O_PATH) != 0 && (::fstat(fd.get(), &st) != 0 || S_ISLNK(st.st_mode))) {
        return std::unexpected(ELOOP);
      }
      return fd;
    }
    rel.remove_prefix(slash + 1);
    if (name.empty()) continue;
    Fd next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(errno);
    held = std::move(next);
    at = held.get();
  }
}

std::expected<Fd, int> open_short(int dir, const char* rel, int flags) {
  if (!g_no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<__u64>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, dir, rel, &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    if (errno != ENOSYS) return std::unexpected(errno);
    g_no_openat2.store(true, std::memory_order_relaxed);
  }
  return open_one_by_one(dir, rel, flags);
}

}  // namespace

std::expected<Fd, int> open_beneath(int dir, const char* rel, int flags) {
  std::string_view rest(rel);
  if (rest.empty()) return std::unexpected(ENOENT);
  if (rest.size() < PATH_MAX) return open_short(dir, rel, flags);
  // Pieces end at a "/" and stay below PATH_MAX.
  Fd held;
  int at = dir;
  while (rest.size() >= PATH_MAX) {
    const auto cut = rest.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) return std::unexpected(ENAMETOOLONG);
    auto piece = open_short(at, std::string(rest.substr(0, cut)).c_str(), O_PATH | O_DIRECTORY);
    if (!piece) return piece;
    held = std::move(*piece);
    at = held.get();
    rest.remove_prefix(cut + 1);
  }
  return open_short(at, std::string(rest).c_str(), flags);
}

}  // namespace pellora::fs
