/*
 * Turns a path text into a held folder descriptor and a final name, opening one component at a
 * time with openat from the folder reached so far. Resolver carries one link budget through a
 * whole resolution, nested link targets included. Links are opened unfollowed, checked for owner,
 * and read from that same descriptor. check_text_is_exact vets every named component and the final
 * name.
 */
#include "fs/resolve.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string>

#include "json/utf8.hpp"

namespace pellora::fs {
namespace {

constexpr int kFolderPath = O_PATH | O_DIRECTORY | O_CLOEXEC;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::expected<Fd, int> open_folder(int at, const char* name) {
  Fd fd(::openat(at, name, kFolderPath));
  if (!fd) return std::unexpected(errno);
  return fd;
}

// EILSEQ when another entry of the folder reads as `name` once its invalid
// bytes are replaced. A folder that cannot be listed cannot be cleared either.
std::expected<void, int> check_text_is_exact(int folder, const std::string& name) {
  if (name.find(kReplacement) == std::string::npos) return {};
  // Reopened for reading because an O_PATH descriptor cannot list entries; once fdopendir succeeds
  // it owns fd, and closedir closes it.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(err);
  }
  std::expected<void, int> result;
  // readdir returns null both at the end and on failure; only errno, cleared before each call,
  // tells them apart.
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry(e->d_name);
    // A valid UTF-8 entry equal to name is the entry itself; only entries with invalid bytes can
    // be taken for another.
    if (!json::is_valid_utf8(entry) && json::to_text(entry) == name) {
      result = std::unexpected(EILSEQ);
      break;
    }
    errno = 0;
  }
  if (result && errno != 0) result = std::unexpected(errno);
  ::closedir(dir);
  return result;
}

// options_ is a reference, so the options must outlive the resolver.
class Resolver {
 public:
  explicit Resolver(const ResolveOptions& options) : options_(options) {}

  // Follows every component of `path` from `at`; each must be a folder.
  std::expected<Fd, int> walk(Fd at, std::string_view path) {
    while (!path.empty()) {
      const auto slash = path.find('/');
      const std::string_view part = path.substr(0, slash);
      // "a//b/" yields "a", then an empty part that step skips, then "b", then the loop ends.
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
      auto next = step(std::move(at), std::string(part));
      if (!next) return next;
      at = std::move(*next);
    }
    return at;
  }

 private:
  std::expected<Fd, int> step(Fd at, const std::string& name) {
    if (name.empty() || name == ".") return at;
    // The parent of the folder actually held, not of the text's prefix.
    if (name == "..") return open_folder(at.get(), "..");
    if (auto exact = check_text_is_exact(at.get(), name); !exact) return std::unexpected(exact.error());
    // O_NOFOLLOW with O_PATH opens a link itself, so it can be inspected.
    Fd entry(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(entry.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return entry;
    if (!S_ISLNK(st.st_mode)) return std::unexpected(ENOTDIR);
    if (st.st_uid != 0 && st.st_uid != options_.trusted_owner) return std::unexpected(ELOOP);
    // With 40 allowed, the 41st link met anywhere in the resolution gives ELOOP.
    if (--links_left_ < 0) return std::unexpected(ELOOP);
    // Read from the link just checked, not from its name again.
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlinkat(entry.get(), "", target.data(), target.size());
    if (size < 0) return std::unexpected(errno);
    // A result that fills the buffer may have been cut short, so it is refused.
    if (static_cast<std::size_t>(size) >= target.size()) return std::unexpected(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(size));
    if (target.empty()) return std::unexpected(ENOENT);
    // An absolute target restarts at the root; a relative one continues from the folder holding
    // the link.
    if (target.front() == '/') {
      auto root = open_folder(AT_FDCWD, "/");
      if (!root) return root;
      at = std::move(*root);
    }
    return walk(std::move(at), target);
  }

  const ResolveOptions& options_;
  int links_left_ = kMaxLinks;
};

}  // namespace

std::expected<Located, int> locate(std::string_view path, const ResolveOptions& options) {
  if (path.empty()) return std::unexpected(ENOENT);
  if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  // "/a/b" gives name "b" and folders "/a"; "b" alone gives empty folders, so the start folder
  // holds it.
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // "/" itself, "." and "..": not an entry that can be taken out of a folder.
  if (name.empty() || name == "." || name == "..") return std::unexpected(EINVAL);

  auto start = open_folder(AT_FDCWD, path.front() == '/' ? "/" : ".");
  if (!start) return std::unexpected(start.error());
  const std::string_view folders = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  Resolver resolver(options);
  auto folder = resolver.walk(std::move(*start), folders);
  if (!folder) return std::unexpected(folder.error());
  // The final name is vetted too, since the caller acts on it by name.
  if (auto exact = check_text_is_exact(folder->get(), name); !exact) return std::unexpected(exact.error());
  return Located{std::move(*folder), name};
}

}  // namespace pellora::fs
