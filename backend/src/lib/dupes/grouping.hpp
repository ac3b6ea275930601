// Turning digests into sets of identical files: the prefix groups, the queue of
// files that need a whole-content digest, the final groups and their order.
#pragma once

#include <vector>

#include "dupes/candidate.hpp"
#include "dupes/dup_records.hpp"

namespace pellora::dupes {

// Files with equal (size, digest), in the order each was first met; members
// in input order.
struct FileGroup {
  std::uint64_t size = 0;
  Digest digest{};
  std::vector<DupCandidate> files;
};

struct PrefixOutcome {
  // Groups of files of at most 64 KiB: their prefix digest covered them whole.
  std::vector<FileGroup> complete;
  // Files of more than 64 KiB whose size and first 64 KiB match another's.
  std::vector<DupCandidate> full_queue;
};

// Groups the prefix pass's results; groups of one file are dropped.
PrefixOutcome split_prefix_groups(std::vector<HashedCandidate> hashed);

// Final groups: the complete small-file groups, then the full pass's results
// grouped by (size, digest); groups of fewer than two files are dropped. The
// list is sorted by wasted bytes, largest first, stably.
std::vector<DupGroup> final_groups(std::vector<FileGroup> complete, std::vector<HashedCandidate> full_results);

}  // namespace pellora::dupes
