// File names and files as the uploads see them: the extension and MIME type a
// name stands for, and opening the file to upload.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "client_core/config.hpp"

namespace plv::client_core {

// The extension of the last path component, ASCII lower-cased; "" when there is
// none (no ".", only a leading ".", or nothing after the last ".").
std::string ext_of(std::string_view name);

// The MIME type for a name's extension; "application/octet-stream" for others.
std::string_view mime_for(std::string_view name);

// An open file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct OpenedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Opens a regular file for reading. Symbolic links on the way are followed only
// when they belong to this user or to root: a link another user planted (in a
// shared folder, say) is refused. Size and type come from the open file, so a
// file swapped after the check is never the one read. Anything else (missing,
// not a regular file, a NUL in the path, too many links) is "io".
std::expected<OpenedFile, XferError> open_regular_file(const std::string& path);

}  // namespace plv::client_core
