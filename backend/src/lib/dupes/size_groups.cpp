// Size grouping: one pass over a hash map keyed by size, then one over the groups.
#include "dupes/size_groups.hpp"

#include <unordered_map>

namespace pellora::dupes {

std::vector<DupCandidate> group_by_size(std::vector<DupCandidate> collected, std::uint64_t min_size) {
  std::unordered_map<std::uint64_t, std::size_t> group_of_size;
  std::vector<std::vector<std::size_t>> groups;  // indexes into collected
  for (std::size_t i = 0; i < collected.size(); ++i) {
    const std::uint64_t size = collected[i].size;
    if (size < min_size) continue;
    const auto [it, added] = group_of_size.try_emplace(size, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  std::vector<DupCandidate> candidates;
  for (const auto& members : groups) {
    if (members.size() < 2) continue;
    for (const std::size_t i : members) candidates.push_back(std::move(collected[i]));
  }
  return candidates;
}

}  // namespace pellora::dupes
