// Size grouping: a sort of (size, position) pairs, then one pass over the runs.
#include "dupes/size_groups.hpp"

#include <algorithm>
#include <utility>

namespace pellora::dupes {

std::vector<DupCandidate> group_by_size(std::vector<DupCandidate> collected, std::uint64_t min_size) {
  // Sorting one flat array beats a map of per-size lists here: no allocation per size.
  std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
  keyed.reserve(collected.size());
  for (std::size_t i = 0; i < collected.size(); ++i) {
    if (collected[i].size >= min_size) keyed.emplace_back(collected[i].size, i);
  }
  std::ranges::sort(keyed);  // position breaks ties: collection order within a size
  std::vector<DupCandidate> candidates;
  for (std::size_t run = 0; run < keyed.size();) {
    std::size_t end = run + 1;
    while (end < keyed.size() && keyed[end].first == keyed[run].first) ++end;
    if (end - run >= 2) {
      for (std::size_t k = run; k < end; ++k) candidates.push_back(std::move(collected[keyed[k].second]));
    }
    run = end;
  }
  return candidates;
}

}  // namespace pellora::dupes
