#include "shell/updater/staged_executable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "fs/beneath.hpp"

namespace pellora::shell::updater {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// ".NAME.update-XXXXXXXXXXXXXXXX": hidden and not guessable; it is created
// with O_EXCL, so nothing already there (a planted link included) is opened.
std::string staged_name_for(const std::string& name) {
  std::random_device random;
  return fmt::format(".{}.update-{:08x}{:08x}", name, random(), random());
}

// Tries `take` with fresh staged names for `name` while the one tried is
// already there (EEXIST), a few times at most: the name taken, or nullopt with
// errno telling why.
template <class Take>
std::optional<std::string> take_fresh_name(const std::string& name, Take take) {
  for (int attempt = 0;; ++attempt) {
    std::string staged = staged_name_for(name);
    if (take(staged)) return staged;
    if (errno != EEXIST || attempt >= 8) return std::nullopt;
  }
}

std::expected<fs::Fd, int> open_folder(const std::string& folder_path) {
  constexpr int flags = O_RDONLY | O_DIRECTORY;
  if (folder_path == "/") {
    fs::Fd root(::open("/", flags | O_CLOEXEC));
    if (!root) return std::unexpected(errno);
    return root;
  }
  fs::Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return std::unexpected(errno);
  return fs::open_beneath(root.get(), folder_path.substr(1), flags);
}

struct OpenedStaged {
  fs::Fd fd;
  std::string name;  // empty while it has none
};

// The staged file, without a name where the file system allows: one that
// nobody commits, because the process was killed on the way or the machine
// went down, then leaves nothing in the folder. Elsewhere a fresh hidden name.
std::expected<OpenedStaged, int> open_staged(int folder, const std::string& name, StagedFileKind kind) {
  if (kind == StagedFileKind::NamelessWherePossible) {
    fs::Fd unnamed(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed) return OpenedStaged{std::move(unnamed), {}};
    // EISDIR: a kernel that does not know O_TMPFILE sees only its O_DIRECTORY.
    if (errno != EOPNOTSUPP && errno != EISDIR) return std::unexpected(errno);
  }
  fs::Fd named;
  auto staged = take_fresh_name(name, [&](const std::string& candidate) {
    named = fs::Fd(::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return static_cast<bool>(named);
  });
  if (!staged) return std::unexpected(errno);
  return OpenedStaged{std::move(named), std::move(*staged)};
}

}  // namespace

std::expected<StagedExecutable, StageRefusal> StagedExecutable::create(const std::string& executable_path,
                                                                      StagedFileKind kind) {
  const auto refuse = [](std::string text, bool needs_rights = false) {
    return std::unexpected(StageRefusal{std::move(text), needs_rights});
  };
  const auto slash = executable_path.rfind('/');
  if (executable_path.empty() || executable_path[0] != '/' || slash == std::string::npos ||
      slash + 1 == executable_path.size()) {
    return refuse(fmt::format("the application's own location is unknown ({})", executable_path));
  }
  std::string folder_path = slash == 0 ? "/" : executable_path.substr(0, slash);
  std::string name = executable_path.substr(slash + 1);

  auto folder = open_folder(folder_path);
  if (!folder) {
    return refuse(fmt::format("cannot open the application's folder {}: {}", folder_path, errno_text(folder.error())));
  }
  struct stat st {};
  if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return refuse(fmt::format("cannot read the application at {}: {}", executable_path, errno_text(errno)));
  }
  if (!S_ISREG(st.st_mode)) return refuse(fmt::format("the application at {} is not a regular file", executable_path));
  auto staged = open_staged(folder->get(), name, kind);
  if (staged) {
    StagedExecutable result(std::move(*folder), std::move(folder_path), std::move(name), std::move(staged->name),
                            DownloadFile(std::move(staged->fd)), Replaced{st.st_mode & 07777, st.st_uid, st.st_gid});
    // Only root may hand a file to another user; anyone else asks an
    // administrator rather than take the program over.
    if (::geteuid() != 0 && st.st_uid != ::geteuid()) {
      return refuse(fmt::format("the application at {} belongs to another user", executable_path), true);
    }
    return result;
  }
  const int error = staged.error();
  if (error == EACCES || error == EPERM) {
    return refuse(
        fmt::format("cannot install the update: the folder {} cannot be written ({})", folder_path, errno_text(error)),
        true);
  }
  if (error == EROFS) {
    return refuse(fmt::format("cannot install the update: the folder {} is on a read-only file system", folder_path));
  }
  return refuse(fmt::format("cannot write the update beside {}: {}", executable_path, errno_text(error)));
}

StagedExecutable::~StagedExecutable() {
  if (folder_ && !committed_ && !staged_name_.empty()) ::unlinkat(folder_.get(), staged_name_.c_str(), 0);
}

bool StagedExecutable::give_name() {
  // Through /proc the file's owner may link it; without /proc, root can
  // still link it from the descriptor itself.
  const std::string by_descriptor = fmt::format("/proc/self/fd/{}", file_.fd());
  auto staged = take_fresh_name(name_, [&](const std::string& candidate) {
    return ::linkat(AT_FDCWD, by_descriptor.c_str(), folder_.get(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && ::linkat(file_.fd(), "", folder_.get(), candidate.c_str(), AT_EMPTY_PATH) == 0);
  });
  if (!staged) return false;
  staged_name_ = std::move(*staged);
  return true;
}

std::expected<void, std::string> StagedExecutable::commit() {
  const auto failed = [&](std::string_view step) {
    return std::unexpected(fmt::format("cannot install the update ({}): {}", step, errno_text(errno)));
  };
  const int fd = file_.fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed("reading the staged file");
  // The owner first: changing it clears the set-user-ID and set-group-ID bits
  // that the mode then puts back.
  if ((st.st_uid != replaced_.uid || st.st_gid != replaced_.gid) && ::fchown(fd, replaced_.uid, replaced_.gid) != 0) {
    return failed("keeping its owner");
  }
  if (::fchmod(fd, replaced_.mode) != 0) return failed("setting its mode");
  if (::fsync(fd) != 0) return failed("writing it to disk");
  // Named only now, complete, for the moment the rename takes.
  if (staged_name_.empty() && !give_name()) return failed("naming it");
  // Replaces the name, never what a link at that name points to.
  if (::renameat(folder_.get(), staged_name_.c_str(), folder_.get(), name_.c_str()) != 0) {
    return failed("replacing the application");
  }
  committed_ = true;
  // The rename itself is durable once the folder is flushed; a failure here
  // leaves the new file in place all the same.
  ::fsync(folder_.get());
  return {};
}

}  // namespace pellora::shell::updater
