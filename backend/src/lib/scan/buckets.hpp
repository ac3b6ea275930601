// Quick-win bucket membership of one file and the per-bucket accumulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scan/keys.hpp"
#include "scan/records.hpp"

namespace pellora::scan {

// One bit per bucket, bit i for the bucket of index i in kBucketKeys.
using BucketSet = std::uint8_t;

constexpr BucketSet bucket_bit(Bucket b) { return static_cast<BucketSet>(1U << static_cast<unsigned>(b)); }

inline constexpr std::uint64_t kOldLargeMin = 524'288'000;   // 500 MiB
inline constexpr std::uint64_t kLargeMediaMin = 52'428'800;  // 50 MiB
inline constexpr std::size_t kBucketListCap = 300'000;

// The buckets a file joins, from its rule path, category, size and old flag.
BucketSet bucket_membership(std::string_view rule_path, Category category, std::uint64_t size, bool old);

struct BucketAcc {
  std::vector<QuickWinFile> files;  // in walk order, at most kBucketListCap
  std::uint64_t size = 0;           // every file of the bucket, listed or not
  std::uint64_t count = 0;
};

void push_bucket(BucketAcc& bucket, std::string_view name, std::string_view path, std::uint64_t size,
                 std::optional<std::uint64_t> modified);

// Appends the bucket of a later part of the walk: the lists concatenate in walk
// order and stop at the cap, the totals add up.
void merge_bucket(BucketAcc& into, BucketAcc&& later);

}  // namespace pellora::scan
