// The two hashing passes of the duplicate search on the work-stealing pool:
// the 64 KiB prefix pass over every candidate and the whole-content pass over
// the files that still match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "state/scan_state.hpp"
#include "dupes/candidate.hpp"
#include "dupes/search_root.hpp"

namespace pellora::dupes {

inline constexpr std::uint64_t kPrefixBytes = 65'536;

// Digests one file below the root with the worker's buffer; nothing when the
// file cannot be used.
using DigestStep =
    std::function<std::optional<Digest>(const SearchRoot& root, const DupCandidate&, std::span<std::byte> buffer)>;

// [done, total] of the full pass, called from the worker that finished a file.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Opens `file` below the root, digests it and keeps the digest only when the
// file's length and its modification and change times are the same after the
// read as before it: a file rewritten in place while it was read is no copy
// of anything. `after_read` runs between the digest and the second look.
std::optional<Digest> digest_unchanged(const SearchRoot& root, const DupCandidate& file,
                                       const std::function<HashResult(int fd)>& digest,
                                       const std::function<void()>& after_read = {});

// Prefix pass step: the first 64 KiB of a larger file, or the whole of a file
// of at most 64 KiB, which must still have its recorded size.
std::optional<Digest> prefix_digest(const SearchRoot& root, const DupCandidate& file, std::span<std::byte> buffer);

// Full pass step: the whole file, which must still have its recorded size.
std::optional<Digest> full_digest(const SearchRoot& root, const DupCandidate& file, std::span<std::byte> buffer);

// Digests every candidate not passed over after a stop; the files that could
// be read come back with their digests, in input order.
std::vector<HashedCandidate> prefix_pass(const SearchRoot& root, std::vector<DupCandidate> candidates,
                                         state::StopSignal cancel, const DigestStep& step = prefix_digest);

// Same over the full-hash queue. Every file started counts as done, read or
// not; each done count that is a multiple of 50 is reported once, by the worker
// whose addition reached it. Files not started after a stop are not counted.
std::vector<HashedCandidate> full_pass(const SearchRoot& root, std::vector<DupCandidate> queue,
                                       state::StopSignal cancel, const ProgressFn& on_progress,
                                       const DigestStep& step = full_digest);

}  // namespace pellora::dupes
