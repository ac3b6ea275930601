// Iterative removal over an explicit stack of folders. Each folder is listed
// once, whole, so its descriptor may be closed while deeper folders are worked
// on and re-opened later without losing its place. The removal stays on the
// named folder's mount: a file system mounted inside (a bind mount of the same
// disk included) is left whole and stops the removal.
#include "actions/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "fs/identity.hpp"
#include "fs/resolve.hpp"

namespace pellora::actions {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string os_error(int err) { return std::system_category().message(err); }

struct Frame {
  std::string name;  // within the folder below it on the stack (or the base)
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  std::vector<std::string> pending;  // entries not yet removed
};

class TreeRemover {
 public:
  TreeRemover(int base_fd, const RemoveOptions& options)
      : base_fd_(base_fd), max_open_(options.max_open_folders == 0 ? 1 : options.max_open_folders),
        options_(options) {}
  ~TreeRemover() {
    for (Frame& f : stack_) close_frame(f);
  }
  TreeRemover(const TreeRemover&) = delete;
  TreeRemover& operator=(const TreeRemover&) = delete;

  // Removes the folder `name` of the base folder, opened as `fd`.
  std::expected<void, std::string> run(std::string name, int fd) {
    if (auto pushed = push(std::move(name), fd); !pushed) return pushed;
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.pending.empty()) {
        if (auto up = open_parent_from(top); !up) return std::unexpected(up.error());
        std::string name_in_parent = std::move(stack_.back().name);
        close_frame(stack_.back());
        stack_.pop_back();
        auto parent = parent_fd();
        if (!parent) return std::unexpected(parent.error());
        if (::unlinkat(*parent, name_in_parent.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
          return std::unexpected(os_error(errno));
        }
        continue;
      }
      auto fd_of_top = ensure_open(stack_.size() - 1);
      if (!fd_of_top) return std::unexpected(fd_of_top.error());
      std::string entry = std::move(stack_.back().pending.back());
      stack_.back().pending.pop_back();
      if (auto done = remove_entry(*fd_of_top, std::move(entry)); !done) return done;
    }
    return {};
  }

 private:
  std::expected<void, std::string> remove_entry(int folder_fd, std::string name) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return {};  // gone meanwhile: nothing left to remove
      return std::unexpected(os_error(errno));
    }
    if (!S_ISDIR(st.st_mode)) return unlink_entry(folder_fd, name);

    if (options_.before_open_folder) options_.before_open_folder(name);
    const int child = ::openat(folder_fd, name.c_str(), kFolderFlags);
    if (child >= 0) return push(std::move(name), child);
    const int open_error = errno;
    if (open_error == ENOENT) return {};
    // Swapped for a link or a file since the check: remove that entry itself.
    if (open_error == ELOOP || open_error == ENOTDIR) return unlink_entry(folder_fd, name);
    // An unreadable folder can still go when it is empty.
    if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0) return {};
    return std::unexpected(os_error(open_error));
  }

  static std::expected<void, std::string> unlink_entry(int folder_fd, const std::string& name) {
    if (::unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    if (errno == EISDIR) {
      // A folder again (swapped back): remove it only if empty, never descend
      // into something not checked.
      if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0) return {};
    }
    return std::unexpected(os_error(errno));
  }

  // Takes ownership of fd, lists the folder and puts it on top.
  std::expected<void, std::string> push(std::string name, int fd) {
    Frame frame;
    frame.name = std::move(name);
    frame.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(os_error(err));
    }
    frame.dev = st.st_dev;
    frame.ino = st.st_ino;
    const std::optional<std::uint64_t> mount = fs::mount_key(fd);
    if (stack_.empty()) root_mount_ = mount;
    if (!mount || mount != root_mount_) {
      ::close(fd);
      return std::unexpected(std::string("a file system is mounted inside the folder"));
    }
    if (auto listed = list(fd, frame.pending); !listed) {
      ::close(fd);
      return listed;
    }
    stack_.push_back(std::move(frame));
    ++open_count_;
    trim_open();
    return {};
  }

  static std::expected<void, std::string> list(int fd, std::vector<std::string>& names) {
    const int copy = ::dup(fd);
    if (copy < 0) return std::unexpected(os_error(errno));
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
      const int err = errno;
      ::close(copy);
      return std::unexpected(os_error(err));
    }
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) return std::unexpected(os_error(err));
    return {};
  }

  // Keeps at most max_open_ descriptors: the deepest folders stay open. Open
  // frames always form the top of the stack, so the shallowest open one sits
  // open_count_ frames below the top.
  void trim_open() {
    while (open_count_ > max_open_) {
      Frame& f = stack_[stack_.size() - open_count_];
      if (f.fd < 0) break;
      close_frame(f);
    }
  }

  void close_frame(Frame& f) {
    if (f.fd >= 0) {
      ::close(f.fd);
      f.fd = -1;
      --open_count_;
    }
  }

  // Climbing out of a folder whose parent was closed: ".." of the folder is
  // its parent wherever it now is, and it is used only when it is the very
  // folder that was listed. One open per level, however deep the tree.
  std::expected<void, std::string> open_parent_from(const Frame& child) {
    if (stack_.size() < 2 || child.fd < 0) return {};
    Frame& parent = stack_[stack_.size() - 2];
    if (parent.fd >= 0) return {};
    const int fd = ::openat(child.fd, "..", kFolderFlags);
    if (fd < 0) return std::unexpected(os_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != parent.dev || st.st_ino != parent.ino) {
      ::close(fd);
      return std::unexpected(std::string("the folder was moved while it was being removed"));
    }
    parent.fd = fd;
    ++open_count_;
    return {};
  }

  std::expected<int, std::string> parent_fd() {
    if (stack_.empty()) return base_fd_;
    return ensure_open(stack_.size() - 1);
  }

  // Open frames are the top of the stack and a frame's parent is re-opened
  // before the frame is closed, so the frame asked for is always open.
  std::expected<int, std::string> ensure_open(std::size_t i) {
    if (stack_[i].fd >= 0) return stack_[i].fd;
    return std::unexpected(os_error(EBADF));
  }

  int base_fd_;
  std::size_t max_open_;
  const RemoveOptions& options_;
  std::vector<Frame> stack_;
  std::size_t open_count_ = 0;
  std::optional<std::uint64_t> root_mount_;
};

}  // namespace

std::expected<void, std::string> remove_path(std::string_view path, const RemoveOptions& options) {
  auto located = fs::locate(path);
  if (!located) return std::unexpected(os_error(located.error()));
  const int base = located->folder.get();
  const char* name = located->name.c_str();

  struct stat st {};
  if (::fstatat(base, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(os_error(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(base, name, 0) != 0) return std::unexpected(os_error(errno));
    return {};
  }
  const int fd = ::openat(base, name, kFolderFlags);
  if (fd >= 0) {
    TreeRemover remover(base, options);
    return remover.run(located->name, fd);
  }
  const int open_error = errno;
  if (open_error == ELOOP || open_error == ENOTDIR) {
    // Swapped for a link or a file since the check: that entry goes instead.
    if (::unlinkat(base, name, 0) != 0) return std::unexpected(os_error(errno));
    return {};
  }
  if (::unlinkat(base, name, AT_REMOVEDIR) != 0) return std::unexpected(os_error(open_error));
  return {};
}

}  // namespace pellora::actions
