/*
 * Holds the searched folder open and opens each candidate relative to it, by the part of its path
 * after the root prefix, with no link followed on the way.
 */
#include "dupes/search_root.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fs/beneath.hpp"
#include "json/utf8.hpp"

namespace pellora::dupes {

SearchRoot::SearchRoot(const std::string& path) : prefix_(path) {
  // An empty, NUL-containing or non-UTF-8 path leaves fd_ empty, so every later open_file fails
  // with EBADF.
  if (path.empty() || path.find('\0') != std::string::npos || !json::is_valid_utf8(path)) return;
  fd_ = fs::Fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // The trailing "/" makes the prefix match only paths below the folder: "/data" becomes "/data/",
  // so "/database/x" is refused.
  if (prefix_.back() != '/') prefix_.push_back('/');
}

std::expected<fs::Fd, int> SearchRoot::open_file(const DupCandidate& file) const {
  if (!fd_) return std::unexpected(EBADF);
  if (!file.path.starts_with(prefix_) || file.path.size() == prefix_.size()) return std::unexpected(EINVAL);
  // O_NONBLOCK lets a pipe open without waiting for a writer, so the regular-file test below can
  // refuse it.
  auto fd = fs::open_beneath(fd_.get(), file.path.c_str() + prefix_.size(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  return fd;
}

}  // namespace pellora::dupes
