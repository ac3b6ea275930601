#include "shell/updater/download_file.hpp"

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
  std::array<std::uint8_t, 1 << 16> buffer{};
  while (true) {
    // Waits only in poll, never in read: a pipe's writer may hold it open
    // and send nothing, for ever.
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
