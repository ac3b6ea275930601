#include "shell/updater/download_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace pellora::shell::updater {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

// The descriptor made non-blocking while it is read, its flags given back
// after. Poll's "readable" promises nothing by the time read comes: another
// reader of the same pipe may have taken the bytes meanwhile, and a blocking
// read would then wait for the next byte, past every limit and stop.
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
    if (flags_ < 0) {
      error_ = errno;
    } else if ((flags_ & O_NONBLOCK) == 0) {
      if (::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0) {
        restore_ = true;
      } else {
        error_ = errno;
      }
    }
  }
  ~NonBlocking() {
    if (restore_) ::fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;
  // Why the descriptor could not be made non-blocking; 0 when it is.
  int error() const { return error_; }

 private:
  int fd_;
  int flags_;
  bool restore_ = false;
  int error_ = 0;
};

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

std::expected<DownloadFile, std::string> DownloadFile::in_memory() {
  fs::Fd fd(::memfd_create("pellora-update", MFD_CLOEXEC));
  if (!fd) return std::unexpected(fmt::format("cannot hold the update download: {}", errno_text(errno)));
  return DownloadFile(std::move(fd));
}

std::expected<void, std::string> DownloadFile::write(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const int error = fs::write_all(fd_.get(), text); error != 0) {
    return std::unexpected(fmt::format("cannot write the update: {}", errno_text(error)));
  }
  size_ += bytes.size();
  return {};
}

std::expected<void, std::string> DownloadFile::copy_from(int fd, const ReadLimits& limits) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = limits.time_limit ? std::optional(Clock::now() + *limits.time_limit) : std::nullopt;
  // Waits only in poll, never in read: a pipe's writer may hold it open and
  // send nothing, for ever.
  const NonBlocking non_blocking(fd);
  if (non_blocking.error() != 0) {
    return std::unexpected(fmt::format("cannot read the update: {}", errno_text(non_blocking.error())));
  }
  std::array<std::uint8_t, 1 << 16> buffer{};
  while (true) {
    int wait_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        return std::unexpected(fmt::format("the update did not arrive within {} s ({} bytes came)",
                                           limits.time_limit->count(), size_));
      }
      wait_ms = static_cast<int>(std::min<std::int64_t>(left, 60'000));
    }
    std::array<pollfd, 2> waits = {{{fd, POLLIN, 0}, {limits.stop_fd, POLLIN, 0}}};
    const int ready = ::poll(waits.data(), limits.stop_fd >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(fmt::format("cannot read the update: {}", errno_text(errno)));
    if (waits[1].revents != 0) return std::unexpected(std::string("reading the update was stopped"));
    if (ready == 0) continue;  // the deadline is checked above

    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // Nothing after all (taken by another reader): back to waiting.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::unexpected(fmt::format("cannot read the update: {}", errno_text(errno)));
    if (got == 0) return {};
    if (size_ + static_cast<std::uint64_t>(got) > limits.max_bytes) {
      return std::unexpected(fmt::format("the update is too large (more than {} bytes)", limits.max_bytes));
    }
    if (auto ok = write({buffer.data(), static_cast<std::size_t>(got)}); !ok) return ok;
  }
}

std::expected<MappedBytes, std::string> DownloadFile::contents() const {
  if (size_ == 0) return MappedBytes{};
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
  if (data == MAP_FAILED) {
    return std::unexpected(fmt::format("cannot read the downloaded update back: {}", errno_text(errno)));
  }
  return MappedBytes(static_cast<const std::uint8_t*>(data), size_);
}

std::expected<void, std::string> DownloadFile::verify(const PublicKey& key, const Signature& signature) const {
  if (size_ == 0) return std::unexpected(std::string("the update download is empty"));
  auto bytes = contents();
  if (!bytes) return std::unexpected(bytes.error());
  return updater::verify(key, signature, bytes->bytes());
}

}  // namespace pellora::shell::updater
