// File names and files as the uploads see them: the extension and MIME type a
// name stands for, and opening the file to upload.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "client_core/config.hpp"
#include "fs/fd.hpp"

namespace plv::client_core {

// The extension of the last path component, ASCII lower-cased; "" when there is
// none (no ".", only a leading ".", or nothing after the last ".").
std::string ext_of(std::string_view name);

// The MIME type for a name's extension; "application/octet-stream" for others.
std::string_view mime_for(std::string_view name);

struct OpenedFile {
  pellora::fs::Fd fd;
  std::uint64_t size = 0;
};

// Opens a regular file for reading. Symbolic links on the way are followed only
// when they belong to this user or to root: a link another user planted (in a
// shared folder, say) is refused. Size and type come from the open file, so a
// file swapped after the check is never the one read. Anything else (missing,
// not a regular file, a NUL in the path, too many links) is "io".
std::expected<OpenedFile, XferError> open_regular_file(const std::string& path);

}  // namespace plv::client_core
