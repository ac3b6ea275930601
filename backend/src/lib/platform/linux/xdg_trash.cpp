// Everything relative to held descriptors: the item's folder, the trash folder
// and its info/ and files/, so neither the item nor the trash can be swapped
// for a link while the move is being made.
#include "platform/linux/xdg_trash.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "fs/fd.hpp"
#include "fs/identity.hpp"
#include "platform/linux/trash_info.hpp"

namespace pellora::platform {
namespace {

constexpr int kFolderPath = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr std::uint32_t kMaxNameTries = 10'000;

std::string os_error(int err) { return std::system_category().message(err); }

// Where the folder is now, as the kernel names it.
std::expected<std::string, int> physical_path(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  if (st.st_nlink == 0) return std::unexpected(ENOENT);  // removed while held
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t size = ::readlink(link.c_str(), path.data(), path.size());
  if (size < 0) return std::unexpected(errno);
  if (static_cast<std::size_t>(size) >= path.size()) return std::unexpected(ENAMETOOLONG);
  path.resize(static_cast<std::size_t>(size));
  if (path.empty() || path.front() != '/') return std::unexpected(ENOENT);
  return path;
}

std::string join(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// A folder of ours inside `at`, made if missing; refused when it is a link or
// belongs to someone else.
std::expected<fs::Fd, int> own_subfolder(int at, const std::string& name) {
  if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  fs::Fd fd(::openat(at, name.c_str(), kFolderPath | O_NOFOLLOW));
  if (!fd) return std::unexpected(errno == ENOTDIR ? ELOOP : errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (st.st_uid != ::geteuid()) return std::unexpected(EPERM);
  return fd;
}

struct TrashPlace {
  fs::Fd info;
  fs::Fd files;
  std::string top;  // empty: Path= is absolute; else the volume top it is relative to
};

std::expected<TrashPlace, int> place_in(int trash, std::string top) {
  auto info = own_subfolder(trash, "info");
  if (!info) return std::unexpected(info.error());
  auto files = own_subfolder(trash, "files");
  if (!files) return std::unexpected(files.error());
  return TrashPlace{std::move(*info), std::move(*files), std::move(top)};
}

std::optional<std::string> home_trash_path() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/Trash";
  return std::nullopt;
}

// The user's own folders, made with their parents as needed; links in them are
// the user's own and followed.
std::expected<fs::Fd, int> make_folders(const std::string& path) {
  // Usually there already: one open, not a mkdir per component of the path.
  if (fs::Fd existing(::open(path.c_str(), kFolderPath)); existing) return existing;
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    ::mkdir(path.substr(0, at).c_str(), 0700);
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  fs::Fd fd(::open(path.c_str(), kFolderPath));
  if (!fd) return std::unexpected(errno);
  return fd;
}

bool same_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The top folder of the mount `folder` lies on, climbing through "..".
std::expected<fs::Fd, int> mount_top(int folder, std::uint64_t mount) {
  fs::Fd at(::openat(folder, ".", kFolderPath));
  if (!at) return std::unexpected(errno);
  for (int depth = 0; depth < 4096; ++depth) {
    fs::Fd up(::openat(at.get(), "..", kFolderPath));
    if (!up) return std::unexpected(errno);
    if (same_file(at.get(), up.get()) || fs::mount_key(up.get()) != mount) return at;
    at = std::move(up);
  }
  return std::unexpected(ELOOP);
}

bool is_volatile(int fd) {
  struct statfs st {};
  if (::fstatfs(fd, &st) != 0) return true;
  const auto type = static_cast<unsigned long>(st.f_type);
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
}

// A volume's own trash: the administrator's shared $top/.Trash/$uid when
// $top/.Trash is a real sticky folder, else $top/.Trash-$uid.
std::expected<TrashPlace, int> volume_trash(int folder, std::uint64_t mount) {
  auto top = mount_top(folder, mount);
  if (!top) return std::unexpected(top.error());
  if (is_volatile(top->get())) return std::unexpected(ENOTSUP);
  auto top_path = physical_path(top->get());
  if (!top_path) return std::unexpected(top_path.error());
  const std::string uid = std::to_string(::geteuid());

  fs::Fd shared(::openat(top->get(), ".Trash", kFolderPath | O_NOFOLLOW));
  struct stat st {};
  if (shared && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
    if (auto own = own_subfolder(shared.get(), uid)) {
      if (auto place = place_in(own->get(), *top_path)) return place;
    }
  }
  auto own = own_subfolder(top->get(), ".Trash-" + uid);
  if (!own) return std::unexpected(own.error());
  return place_in(own->get(), *top_path);
}

std::expected<TrashPlace, int> place_for(int folder) {
  const auto mount = fs::mount_key(folder);
  if (!mount) return std::unexpected(EBADF);
  if (const auto home = home_trash_path()) {
    if (auto trash = make_folders(*home); trash && fs::mount_key(trash->get()) == mount) {
      return place_in(trash->get(), "");
    }
  }
  return volume_trash(folder, *mount);
}

std::string recorded_path(const std::string& original, const std::string& top) {
  if (top.empty()) return original;
  if (top == "/") return original.substr(1);
  if (original.starts_with(top + "/")) return original.substr(top.size() + 1);
  return original;
}

// The longest name the file system of `folder` takes.
std::size_t name_max(int folder) {
  const long max = ::fpathconf(folder, _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

// Renames without replacing; where the file system takes no flags, only a
// name still free in our own trash folder is used.
int rename_no_replace(int from, const char* name, int to, const char* entry) {
  if (::renameat2(from, name, to, entry, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  struct stat st {};
  if (::fstatat(to, entry, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(from, name, to, entry) == 0 ? 0 : errno;
}

}  // namespace

std::expected<void, std::string> XdgTrash::move_entry(int folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::unexpected(os_error(EINVAL));
  }
  const std::string item(name);
  struct stat st {};
  if (::fstatat(folder, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(os_error(errno));
  auto folder_path = physical_path(folder);
  if (!folder_path) return std::unexpected(os_error(folder_path.error()));
  auto place = place_for(folder);
  if (!place) return std::unexpected(os_error(place.error()));

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string info_text = trash_info_text(recorded_path(join(*folder_path, name), place->top), local);

  // Any name the item's folder allows must go: a longer one gets a shorter
  // entry, its own name kept in the info file.
  const std::size_t max_entry =
      entry_name_limit(std::min(name_max(place->info.get()), name_max(place->files.get())));
  for (std::uint32_t n = 1; n <= kMaxNameTries; ++n) {
    const std::string entry = trash_entry_name(name, n, max_entry);
    const std::string info_name = entry + std::string(kTrashInfoSuffix);
    // The info file claims the name: made only if no other item has it.
    fs::Fd info(::openat(place->info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
    if (!info) {
      if (errno == EEXIST) continue;
      return std::unexpected(os_error(errno));
    }
    const bool written = fs::write_all(info.get(), info_text) == 0;
    info.reset();
    const int err = written ? rename_no_replace(folder, item.c_str(), place->files.get(), entry.c_str()) : EIO;
    if (err == 0) return {};
    ::unlinkat(place->info.get(), info_name.c_str(), 0);
    if (err != EEXIST) return std::unexpected(os_error(err));
  }
  return std::unexpected(os_error(EEXIST));
}

}  // namespace pellora::platform
