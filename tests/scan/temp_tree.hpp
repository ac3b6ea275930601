// A real temporary folder tree for scanner tests: files of given sizes and
// times, folders, links and fifos, removed again at the end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace pellora::testing {

class TempTree {
 public:
  // The default base lies in the build tree: a tree under /tmp would put every
  // file into the temporary-files bucket.
  explicit TempTree(const std::string& base = PELLORA_TEST_TMP) {
    std::filesystem::create_directories(base);
    std::string pattern = base + "/pellora-scan-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempTree() {
    // rm copes with trees deeper than any path limit.
    const std::string command = "chmod -R u+rwx '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

  void dir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

  // A file of `size` bytes (sparse), created with its folders; `mtime` in
  // seconds since the epoch (may be negative), when given.
  void file(const std::string& rel, std::uint64_t size, std::optional<std::int64_t> mtime = std::nullopt) const {
    const std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("ftruncate failed");
    ::close(fd);
    if (mtime) set_mtime(rel, *mtime);
  }

  void set_mtime(const std::string& rel, std::int64_t mtime) const {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("utimensat failed");
    }
  }

  void symlink(const std::string& target, const std::string& rel) const {
    if (::symlink(target.c_str(), path(rel).c_str()) != 0) throw std::runtime_error("symlink failed");
  }

  void fifo(const std::string& rel) const {
    if (::mkfifo(path(rel).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  }

 private:
  std::string root_;
};

}  // namespace pellora::testing
