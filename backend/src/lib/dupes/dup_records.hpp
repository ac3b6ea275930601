// The reply of find_duplicates: sets of identical files and their JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellora::dupes {

struct DupFile {
  std::string name;
  std::string path;

  bool operator==(const DupFile&) const = default;
};

struct DupGroup {
  std::string hash;  // BLAKE3 of the content, 64 lower-case hex digits
  std::uint64_t size = 0;
  std::uint64_t wasted = 0;  // size x (copies - 1)
  std::vector<DupFile> files;  // at least two, in collection order

  bool operator==(const DupGroup&) const = default;
};

// Compact JSON array of the groups, keys in declared order.
std::string to_json(const std::vector<DupGroup>& groups);

}  // namespace pellora::dupes
