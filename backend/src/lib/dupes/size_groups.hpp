// The first narrowing of the duplicate search: keep the files that reach the
// minimum size and share their exact size with at least one other such file.
#pragma once

#include <cstdint>
#include <vector>

#include "dupes/candidate.hpp"

namespace pellora::dupes {

// Files of one size stand together in collection order; sizes follow in
// ascending order (any order would do; this one is the same on every run).
std::vector<DupCandidate> group_by_size(std::vector<DupCandidate> collected, std::uint64_t min_size);

}  // namespace pellora::dupes
