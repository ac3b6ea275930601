// When a folder's listing has been read to its end. A listing is read with
// getdents64 until a read returns nothing; on file systems that fill the
// buffer for as long as the listing lasts, a read that leaves room for the
// largest entry has already reached the end, which spares the walk a second
// system call per folder. Other file systems (network, FUSE, ...) may hand
// out a listing in parts and are always read until a read returns nothing.
#pragma once

#include <dirent.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace pellora::scan {

// The largest record getdents64 returns: a 255-byte name and its terminator
// after the fixed fields, rounded up to 8 bytes.
inline constexpr std::size_t kLargestDirent = (offsetof(struct dirent64, d_name) + NAME_MAX + 1 + 7) / 8 * 8;

// Whether a read that left room for kLargestDirent ends the listing on a file
// system of this statfs type.
bool short_read_ends_listing(std::int64_t fs_type);

// Whether a read of `got` bytes into a buffer of `capacity` left that room.
constexpr bool left_room_for_any_entry(std::size_t got, std::size_t capacity) {
  return got <= capacity && capacity - got >= kLargestDirent;
}

}  // namespace pellora::scan
