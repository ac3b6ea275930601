// Bucket lists for tests that record files by whole path: each file goes to
// the group of its folder (the text up to its last "/"), consecutive files of
// one folder sharing a group as the walk would make them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/bucket_list.hpp"

namespace pellora::testing {

inline state::BucketList bucket_list_of(const std::vector<state::BucketFile>& files) {
  state::BucketList list;
  std::string open_prefix;
  for (const state::BucketFile& file : files) {
    const std::string_view path = file.path;
    const std::size_t cut = path.rfind('/') + 1;  // 0 when there is none
    const std::string_view prefix = path.substr(0, cut);
    if (list.empty() || prefix != open_prefix) list.start_group(prefix);
    open_prefix = prefix;
    list.add(path.substr(cut), file.size, std::nullopt);
  }
  return list;
}

}  // namespace pellora::testing
