// Reading open files into the BLAKE3 hasher with positioned reads into one
// buffer.
#include "dupes/digest.hpp"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include <blake3.h>

namespace pellora::dupes {
namespace {

Digest finish(blake3_hasher& hasher) {
  Digest out;
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return out;
}

// Reads at most `want` bytes at `offset`; a failed read is not retried.
std::expected<std::size_t, HashFailure> read_at(int fd, std::span<std::byte> buffer, std::uint64_t want,
                                                std::uint64_t offset) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, buffer.size()));
  const ssize_t got = ::pread(fd, buffer.data(), n, static_cast<off_t>(offset));
  if (got < 0) return std::unexpected(HashFailure::Read);
  return static_cast<std::size_t>(got);
}

}  // namespace

std::string to_hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(digest.size() * 2, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return out;
}

HashResult hash_file_prefix(int fd, std::uint64_t limit, std::span<std::byte> buffer) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  std::uint64_t offset = 0;
  while (limit > 0) {
    const auto got = read_at(fd, buffer, limit, offset);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    blake3_hasher_update(&hasher, buffer.data(), *got);
    limit -= *got;
    offset += *got;
  }
  return finish(hasher);
}

HashResult hash_file(int fd, std::uint64_t expected_size, std::span<std::byte> buffer) {
  if (expected_size > buffer.size()) {
    // Whole-file reads: let the kernel read ahead further. Only a hint.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  // One byte past the recorded end tells a file that grew from one that did not.
  const std::uint64_t read_limit =
      expected_size == std::numeric_limits<std::uint64_t>::max() ? expected_size : expected_size + 1;
  std::uint64_t offset = 0;
  while (offset < read_limit) {
    const auto got = read_at(fd, buffer, read_limit - offset, offset);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    if (offset + *got > expected_size) return std::unexpected(HashFailure::SizeChanged);
    blake3_hasher_update(&hasher, buffer.data(), *got);
    offset += *got;
  }
  if (offset != expected_size) return std::unexpected(HashFailure::SizeChanged);
  return finish(hasher);
}

}  // namespace pellora::dupes
