// Resolving an upload's path one component at a time, so that every symbolic
// link on the way is judged by its owner before it is followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "client_core/fs_util.hpp"

namespace plv::client_core {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void push_components(std::deque<std::string>& out, std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  out.insert(out.begin(), parts.begin(), parts.end());
}

// A path that ends in "/" or "/." (or is only that) asks for a folder.
bool names_a_folder(std::string_view path) {
  return path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..";
}

bool link_trusted(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

std::expected<std::string, XferError> read_link(int dir, const std::string& name, const struct stat& st) {
  std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
  const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
  // A length that differs from the one just read means the link changed under us.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::unexpected(XferError::Io);
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace

std::expected<OpenedFile, XferError> open_regular_file(const std::string& path) {
  const auto io = std::unexpected(XferError::Io);
  if (path.empty() || path.find('\0') != std::string::npos || names_a_folder(path)) return io;

  pellora::fs::Fd dir(::open(path.starts_with('/') ? "/" : ".", kDirFlags));
  if (!dir) return io;
  std::deque<std::string> pending;
  push_components(pending, path);
  int links = 0;

  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      // The parent of where resolution stands, as the kernel takes it after a link.
      dir = pellora::fs::Fd(::openat(dir.get(), "..", kDirFlags));
      if (!dir) return io;
      continue;
    }
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return io;

    if (S_ISLNK(st.st_mode)) {
      if (!link_trusted(st) || ++links > kMaxLinks) return io;
      auto target = read_link(dir.get(), name, st);
      if (!target) return std::unexpected(target.error());
      if (target->starts_with('/')) {
        dir = pellora::fs::Fd(::open("/", kDirFlags));
        if (!dir) return io;
      }
      push_components(pending, *target);
      continue;
    }

    if (!pending.empty()) {
      if (!S_ISDIR(st.st_mode)) return io;
      dir = pellora::fs::Fd(::openat(dir.get(), name.c_str(), kDirFlags));
      if (!dir) return io;
      continue;
    }

    // The last component: only a regular file is opened at all (opening a
    // device or a pipe can block or act), and the open file must be the one
    // that was checked.
    if (!S_ISREG(st.st_mode)) return io;
    pellora::fs::Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
      return io;
    }
    return OpenedFile{std::move(file), static_cast<std::uint64_t>(opened.st_size)};
  }
  return io;  // the path named only folders ("/", "a/..")
}

}  // namespace plv::client_core
