#include "shell/updater/staged_executable.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace pellora::shell::updater {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// ".NAME.update-XXXXXXXXXXXXXXXX": hidden and not guessable; it is created
// with O_EXCL, so nothing already there (a planted link included) is opened.
std::string staged_name_for(const std::string& name) {
  std::random_device random;
  return fmt::format(".{}.update-{:08x}{:08x}", name, random(), random());
}

}  // namespace

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

std::expected<StagedExecutable, std::string> StagedExecutable::create(const std::string& executable_path) {
  const auto slash = executable_path.rfind('/');
  if (executable_path.empty() || executable_path[0] != '/' || slash == std::string::npos ||
      slash + 1 == executable_path.size()) {
    return std::unexpected(fmt::format("the application's own location is unknown ({})", executable_path));
  }
  std::string folder_path = slash == 0 ? "/" : executable_path.substr(0, slash);
  std::string name = executable_path.substr(slash + 1);

  // The folder as the kernel named it at start; a link put in its place since
  // is not followed.
  fs::Fd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    return std::unexpected(fmt::format("cannot open the application's folder {}: {}", folder_path, errno_text(errno)));
  }
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(fmt::format("cannot read the application at {}: {}", executable_path, errno_text(errno)));
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(fmt::format("the application at {} is not a regular file", executable_path));
  }
  for (int attempt = 0;; ++attempt) {
    std::string staged = staged_name_for(name);
    fs::Fd fd(::openat(folder.get(), staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) {
      return StagedExecutable(std::move(folder), std::move(folder_path), std::move(name), std::move(staged),
                              std::move(fd), st.st_mode & 07777);
    }
    const int error = errno;
    if (error == EEXIST && attempt < 8) continue;
    if (error == EACCES || error == EPERM || error == EROFS) {
      return std::unexpected(fmt::format("cannot install the update: the folder {} cannot be written ({})",
                                         folder_path, errno_text(error)));
    }
    return std::unexpected(fmt::format("cannot write the update beside {}: {}", executable_path, errno_text(error)));
  }
}

StagedExecutable::~StagedExecutable() {
  if (folder_ && !committed_) ::unlinkat(folder_.get(), staged_name_.c_str(), 0);
}

std::expected<void, std::string> StagedExecutable::write(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const int error = fs::write_all(fd_.get(), text); error != 0) {
    return std::unexpected(fmt::format("cannot write the update in {}: {}", folder_path_, errno_text(error)));
  }
  size_ += bytes.size();
  return {};
}

std::expected<MappedBytes, std::string> StagedExecutable::contents() const {
  if (size_ == 0) return MappedBytes{};
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
  if (data == MAP_FAILED) {
    return std::unexpected(fmt::format("cannot read the downloaded update back: {}", errno_text(errno)));
  }
  return MappedBytes(static_cast<const std::uint8_t*>(data), size_);
}

std::expected<void, std::string> StagedExecutable::commit() {
  const auto failed = [&](std::string_view step) {
    return std::unexpected(fmt::format("cannot install the update ({}): {}", step, errno_text(errno)));
  };
  if (::fchmod(fd_.get(), mode_) != 0) return failed("setting its mode");
  if (::fsync(fd_.get()) != 0) return failed("writing it to disk");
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
