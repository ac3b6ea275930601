// Quick-win bucket membership: which buckets a file joins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/junk.hpp"
#include "scan/keys.hpp"
#include "scan/records.hpp"

namespace pellora::scan {

inline constexpr std::uint64_t kOldLargeMin = 524'288'000;   // 500 MiB
inline constexpr std::uint64_t kLargeMediaMin = 52'428'800;  // 50 MiB

// The buckets a file joins, from its rule path, category, size and old flag;
// `own` tells whether the file belongs to the user the program runs as.
BucketSet bucket_membership(std::string_view rule_path, Category category, std::uint64_t size, bool old, bool own);

// The same decision for the files of one folder, with what the folder's rule
// prefix decides worked out once: per file only the last few bytes of the
// prefix and the file's own name are searched.
class FolderBucketRules {
 public:
  // Rule texts not ending in "/" that a name can complete (checked where they are listed).
  static constexpr std::size_t kMaxNameStarts = 4;

  // `rule_prefix`: the folder's rule path with the separator its entries get.
  // `guard_prefix`, when not empty: the same for where the folder really lies
  // (the scanned path reached through a link), which the protected areas are
  // tested on. Both must outlive the rules.
  explicit FolderBucketRules(std::string_view rule_prefix, std::string_view guard_prefix = {});

  // `rule_name`: the file name as rule text (append_rule_text). `scratch` is reused.
  BucketSet membership(std::string_view rule_name, Category category, std::uint64_t size, bool old, bool own,
                       std::string& scratch) const;

 private:
  struct NameStart {
    BucketSet bucket;
    std::string_view text;
  };

  std::string_view prefix_;
  std::string_view guard_prefix_;
  // Texts without a closing "/" whose head ends this prefix: a name without
  // "/" can only complete one of them by starting with the rest.
  std::array<NameStart, kMaxNameStarts> name_starts_{};
  std::size_t name_start_count_ = 0;
  BucketSet folder_buckets_ = 0;
  bool folder_trash_ = false;
  Protection protection_ = Protection::None;
  bool protection_known_ = false;
};

}  // namespace pellora::scan
