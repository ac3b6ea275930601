// A quick-win bucket while the walk runs: its totals and its capped list of
// files in walk order, kept as folder groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "state/bucket_list.hpp"

namespace pellora::scan {

inline constexpr std::size_t kBucketListCap = 300'000;

// Names the folder whose files are being added; only compared for identity
// (the walk passes its folder job), so two folders never share a group even
// when their paths read the same.
using FolderId = const void*;

struct BucketAcc {
  state::BucketList list;               // in walk order, at most kBucketListCap files
  FolderId open_folder = nullptr;     // the folder of the list's last group, while it may grow
  std::uint64_t size = 0;             // every file of the bucket, listed or not
  std::uint64_t count = 0;
};

// `folder_prefix`: the text every path of the folder's files starts with,
// separator included.
void push_bucket(BucketAcc& bucket, FolderId folder, std::string_view folder_prefix, std::string_view name,
                 std::uint64_t size, std::optional<std::uint64_t> modified);

// Appends the bucket of a later part of the walk: the lists concatenate in walk
// order and stop at the cap, the totals add up.
void merge_bucket(BucketAcc& into, BucketAcc&& later);

}  // namespace pellora::scan
