// The mount table (/proc/self/mountinfo) and the volumes offered from it.
#include <set>

#include "actions/volumes.hpp"
#include "check.hpp"
#include "fs/file_system_type.hpp"

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table = fuzz::bytes_of(data, size);
  for (const fs::MountEntry& entry : fs::parse_mountinfo(table)) {
    fs::is_pseudo_type(entry.fs_type);
  }
  const auto points = actions::volume_candidates(table, [](const std::string& p) { return p.size() % 7 != 3; });
  std::set<std::string> seen;
  for (const std::string& p : points) {
    // "/" comes first on its own, and each point once.
    fuzz::require(p != "/" && p.starts_with('/') && seen.insert(p).second);
  }
  return 0;
}
