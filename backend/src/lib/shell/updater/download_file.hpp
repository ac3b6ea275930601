// The file an update download is written into and read back from, and its
// check against the release's signature: what is checked is read back from the
// file itself, so it is exactly what will be installed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "fs/fd.hpp"
#include "shell/updater/minisign.hpp"

namespace pellora::shell::updater {

// No release is larger: a download or a hand-over beyond it is refused.
inline constexpr std::uint64_t max_release_bytes = std::uint64_t{512} << 20;

// What ends reading a download from a descriptor before its end.
struct ReadLimits {
  std::uint64_t max_bytes = max_release_bytes;
  // For the whole reading; none: as long as the input takes.
  std::optional<std::chrono::seconds> time_limit;
  // Readable once the reading is to stop (StopSignals::fd); -1: none.
  int stop_fd = -1;
};

// A read-only view of a file's bytes (mapped), released with the object.
class MappedBytes {
 public:
  MappedBytes() = default;
  MappedBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedBytes();
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class DownloadFile {
 public:
  // Takes a file opened for reading and writing, empty.
  explicit DownloadFile(fs::Fd fd) : fd_(std::move(fd)) {}
  // A file of this process's own in memory, seen by nobody else: a download
  // that the administrator's step installs, copying it into the folder itself.
  static std::expected<DownloadFile, std::string> in_memory();

  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  // Appends what `fd` gives until its end. More than the limit's bytes, input
  // still coming when its time is up, or a stop: refused. Waits only for the
  // limits and the stop, never in a read: `fd` is read non-blocking, its
  // flags given back after.
  std::expected<void, std::string> copy_from(int fd, const ReadLimits& limits);
  std::uint64_t size() const { return size_; }
  int fd() const { return fd_.get(); }
  std::expected<MappedBytes, std::string> contents() const;
  // Whether the file is the non-empty release that `signature` signed with `key`.
  std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature) const;

 private:
  fs::Fd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace pellora::shell::updater
