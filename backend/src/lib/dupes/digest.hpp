// BLAKE3 digests of open files: the first bytes of a file, or a whole file
// whose length must still be the one recorded when it was collected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>

namespace pellora::dupes {

using Digest = std::array<std::uint8_t, 32>;

struct DigestHash {
  std::size_t operator()(const Digest& d) const {
    // The bytes are already uniformly distributed.
    std::size_t h = 0;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

// 64 lower-case hexadecimal digits.
std::string to_hex(const Digest& digest);

enum class HashFailure {
  Read,         // a read failed
  SizeChanged,  // the file is no longer the recorded length
};

using HashResult = std::expected<Digest, HashFailure>;

// Digest of the first `limit` bytes (fewer when the file ends earlier). The
// buffer is the calling worker's scratch memory; each read fills at most all of it.
HashResult hash_file_prefix(int fd, std::uint64_t limit, std::span<std::byte> buffer);

// Digest of the whole file, which must be exactly `expected_size` bytes long:
// it reads up to one byte past that size, so a file that grew or shrank since
// its size was recorded fails with SizeChanged instead of yielding a digest
// of part of it (two different files must never be called identical).
HashResult hash_file(int fd, std::uint64_t expected_size, std::span<std::byte> buffer);

}  // namespace pellora::dupes
