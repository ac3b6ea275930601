// Building folders nested past PATH_MAX: every step is taken relative to the
// folder reached last, so no long path is ever named, while the text path of
// where the cursor stands is kept to compare with what a scan records.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pellora::testing {

// A name of exactly `size` bytes that starts with `head`.
inline std::string long_name(std::string_view head, std::size_t size = 250, char fill = 'x') {
  std::string name(head);
  name.resize(size, fill);
  return name;
}

class FolderCursor {
 public:
  explicit FolderCursor(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path_(folder) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + folder);
  }
  ~FolderCursor() { ::close(fd_); }
  FolderCursor(const FolderCursor&) = delete;
  FolderCursor& operator=(const FolderCursor&) = delete;

  const std::string& path() const { return path_; }
  std::string path_of(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Makes the folder `name` here (when missing) and moves into it.
  FolderCursor& down(const std::string& name) {
    if (::mkdirat(fd_, name.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdirat failed");
    const int next = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) throw std::runtime_error("cannot enter " + name);
    ::close(fd_);
    fd_ = next;
    path_ += "/" + name;
    return *this;
  }

  // Moves down through folders of long names to one whose path text is
  // exactly `path_size` bytes long.
  FolderCursor& down_to(std::size_t path_size) {
    if (path_size < path_.size() + 2) throw std::runtime_error("already deeper");
    // Leave at least one byte, and at most 251, for the last name.
    while (path_.size() + 1 + 250 + 2 <= path_size) down(long_name("level-", 250));
    return down(long_name("last-", path_size - path_.size() - 1));
  }

  // A second cursor in the folder `name` here (made when missing); this one stays.
  FolderCursor branch(const std::string& name) const {
    if (::mkdirat(fd_, name.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdirat failed");
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot enter " + name);
    return FolderCursor(fd, path_of(name));
  }

  // A file holding `bytes`; returns its path text.
  std::string file(const std::string& name, std::string_view bytes) const {
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + name);
    return path_of(name);
  }

  // A sparse file of `size` bytes; returns its path text.
  std::string sparse(const std::string& name, std::uint64_t size) const {
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!sized) throw std::runtime_error("cannot size " + name);
    return path_of(name);
  }

 private:
  FolderCursor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

}  // namespace pellora::testing
