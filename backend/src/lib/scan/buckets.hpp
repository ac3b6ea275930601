// Quick-win bucket membership of one file and the per-bucket accumulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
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

// The same decision for the files of one folder, with what the folder's rule
// prefix decides worked out once: per file only the last few bytes of the
// prefix and the file's own name are searched.
class FolderBucketRules {
 public:
  // `rule_prefix`: the folder's rule path with the separator its entries get.
  explicit FolderBucketRules(std::string rule_prefix);

  // `rule_name`: the file name as rule text (append_rule_text). `scratch` is reused.
  BucketSet membership(std::string_view rule_name, Category category, std::uint64_t size, bool old,
                       std::string& scratch) const;

 private:
  struct NameStart {
    BucketSet bucket;
    std::string_view text;
  };

  std::string prefix_;
  // Texts without a closing "/" whose head ends this prefix: a name without
  // "/" can only complete one of them by starting with the rest.
  std::vector<NameStart> name_starts_;
  BucketSet folder_buckets_ = 0;
  bool folder_trash_ = false;
  bool protected_ = false;
  bool protected_known_ = false;
};

// One listed file of a bucket; its name is the end of its path.
struct BucketEntry {
  std::string path;
  std::uint32_t name_at = 0;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;

  std::string_view name() const { return std::string_view(path).substr(name_at); }
};

// The running state of one bucket. Its list is kept in chunks so that the
// lists of sibling folders concatenate in constant time.
struct BucketAcc {
  std::list<std::vector<BucketEntry>> chunks;  // in walk order
  std::size_t listed = 0;                      // entries in chunks, at most kBucketListCap
  std::uint64_t size = 0;                      // every file of the bucket, listed or not
  std::uint64_t count = 0;

  template <class Fn>
  void for_each_listed(Fn&& fn) const {
    for (const auto& chunk : chunks) {
      for (const BucketEntry& entry : chunk) fn(entry);
    }
  }
};

// `path` must end with `name`.
void push_bucket(BucketAcc& bucket, std::string_view name, std::string_view path, std::uint64_t size,
                 std::optional<std::uint64_t> modified);

// Appends the bucket of a later part of the walk: the lists concatenate in walk
// order and stop at the cap, the totals add up.
void merge_bucket(BucketAcc& into, BucketAcc&& later);

}  // namespace pellora::scan
