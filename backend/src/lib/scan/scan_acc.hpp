// The scan accumulator: the totals, tallies, candidate lists and buckets of one
// part of the walk. The parallel walk builds one per folder and merges them in
// listing order, so the whole equals what one walk in listing order would give.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scan/bucket_list.hpp"
#include "scan/buckets.hpp"
#include "scan/classify.hpp"
#include "scan/keys.hpp"
#include "scan/records.hpp"

namespace pellora::scan {

inline constexpr std::size_t kBiggestKept = 50;
inline constexpr std::size_t kBiggestCutAt = 1'000;
inline constexpr std::size_t kFoldersKept = 50;
inline constexpr std::size_t kFoldersCutAt = 500;

// Per-category totals, remembering the order in which categories were first met.
class CategoryTally {
 public:
  void add(Category category, std::uint64_t size, std::uint64_t count = 1);
  void merge(const CategoryTally& later);
  std::vector<std::pair<Category, CatAgg>> in_order() const;

 private:
  std::array<CatAgg, kCategoryCount> totals_{};
  std::array<Category, kCategoryCount> order_{};
  std::uint8_t met_ = 0;
};

// Per-extension totals in first-met order.
class ExtTally {
 public:
  void add(ExtKey key, const CatAgg& agg);
  void merge(ExtTally&& later);
  const std::vector<std::pair<ExtKey, CatAgg>>& in_order() const { return entries_; }

 private:
  std::vector<std::pair<ExtKey, CatAgg>> entries_;
  // Built once the list is long enough that a linear search costs more.
  std::unordered_map<ExtKey, std::uint32_t> index_;
};

struct ScanAcc {
  std::vector<BiggestFile> biggest;  // at most kBiggestCutAt + 1 between merges
  std::vector<FolderInfo> folders;   // at most kFoldersCutAt + 1 between merges
  std::array<BucketAcc, kBucketCount> buckets;
  CategoryTally by_category;
  ExtTally by_ext;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::array<CatAgg, kAgeCount> age{};
};

// Stable by size, largest first: equal sizes keep the order they were added in.
template <class Entry>
void sort_by_size(std::vector<Entry>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
}

template <class Entry>
void sort_and_cut(std::vector<Entry>& list, std::size_t keep) {
  sort_by_size(list);
  if (list.size() > keep) list.erase(list.begin() + static_cast<std::ptrdiff_t>(keep), list.end());
}

// Appends candidates; once the list has reached its limit it is cut to the
// largest 50, which can never drop a file of the final top 50.
void add_biggest(ScanAcc& acc, BiggestFile file);
void add_folder(ScanAcc& acc, FolderInfo folder);

// The tallies of one regular file (everything but the candidate lists and buckets).
void count_file(ScanAcc& acc, Category category, std::optional<ExtKey> ext, const Age& age, std::uint64_t size);

// Adds the accumulator of a later part of the walk.
void merge_into(ScanAcc& into, ScanAcc&& later);

}  // namespace pellora::scan
