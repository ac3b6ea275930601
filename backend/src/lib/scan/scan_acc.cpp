/*
 * Implements the accumulator parts: the category and extension tallies, which keep the order each
 * key was first met, the size-trimmed candidate lists, the per-file counts, and the merge of a
 * later accumulator into an earlier one. merge_into expects the later part of the walk as its
 * second argument, because the tallies append keys new to the earlier part after its own and the
 * candidate lists keep earlier entries ahead on equal sizes.
 */
#include "scan/scan_acc.hpp"

#include <iterator>

namespace pellora::scan {

void CategoryTally::add(Category category, std::uint64_t size, std::uint64_t count) {
  CatAgg& total = totals_[static_cast<std::size_t>(category)];
  // A category is placed in order_ only while its count is still zero, so with positive counts
  // each category enters once and met_ stays within kCategoryCount.
  if (total.count == 0) order_[met_++] = category;
  total.size += size;
  total.count += count;
}

void CategoryTally::merge(const CategoryTally& later) {
  // Going through later's first-met order appends only categories new to this tally, after its
  // own, as one walk would have met them.
  for (std::uint8_t i = 0; i < later.met_; ++i) {
    const Category category = later.order_[i];
    const CatAgg& agg = later.totals_[static_cast<std::size_t>(category)];
    add(category, agg.size, agg.count);
  }
}

std::vector<std::pair<Category, CatAgg>> CategoryTally::in_order() const {
  std::vector<std::pair<Category, CatAgg>> out;
  for (std::uint8_t i = 0; i < met_; ++i) out.emplace_back(order_[i], totals_[static_cast<std::size_t>(order_[i])]);
  return out;
}

namespace {
constexpr std::size_t kLinearSearchMax = 16;
}

void ExtTally::add(ExtKey key, const CatAgg& agg) {
  // Up to 16 entries are searched one by one. On the next add, index_ is built from every entry
  // and then kept up to date.
  if (entries_.size() <= kLinearSearchMax) {
    for (auto& [k, total] : entries_) {
      if (k == key) {
        total += agg;
        return;
      }
    }
  } else {
    if (index_.empty()) {
      for (std::uint32_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    }
    // The position stored for a new key is entries_.size(), the slot the emplace_back below fills.
    const auto [it, inserted] = index_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
    if (!inserted) {
      entries_[it->second].second += agg;
      return;
    }
  }
  if (entries_.empty()) entries_.reserve(8);  // a folder's files come in a few kinds
  entries_.emplace_back(key, agg);
}

void ExtTally::merge(ExtTally&& later) {
  // An empty tally takes later's entries and index whole instead of adding them one by one.
  if (entries_.empty()) {
    entries_ = std::move(later.entries_);
    index_ = std::move(later.index_);
    return;
  }
  for (const auto& [key, agg] : later.entries_) add(key, agg);
}

void add_biggest(ScanAcc& acc, BiggestFile file) {
  if (acc.biggest.size() >= kBiggestCutAt) sort_and_cut(acc.biggest, kBiggestKept);
  acc.biggest.push_back(std::move(file));
}

void add_folder(ScanAcc& acc, FolderInfo folder) {
  if (acc.folders.size() >= kFoldersCutAt) sort_and_cut(acc.folders, kFoldersKept);
  acc.folders.push_back(std::move(folder));
}

void count_file(ScanAcc& acc, Category category, std::optional<ExtKey> ext, const Age& age, std::uint64_t size) {
  ++acc.files;
  acc.bytes += size;
  acc.by_category.add(category, size);
  if (ext) acc.by_ext.add(*ext, {size, 1});
  if (age.index) acc.age[*age.index].add(size);
}

namespace {

template <class Entry>
void append_candidates(std::vector<Entry>& into, std::vector<Entry>&& later, std::size_t cut_at, std::size_t keep) {
  // Entries from `into` stay ahead of `later`'s, so the stable sort keeps the earlier one first
  // when sizes are equal.
  if (into.empty()) {
    into = std::move(later);
  } else {
    into.insert(into.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  }
  later.clear();
  if (into.size() > cut_at) sort_and_cut(into, keep);
}

}  // namespace

void merge_into(ScanAcc& into, ScanAcc&& later) {
  append_candidates(into.biggest, std::move(later.biggest), kBiggestCutAt, kBiggestKept);
  append_candidates(into.folders, std::move(later.folders), kFoldersCutAt, kFoldersKept);
  for (std::size_t i = 0; i < kBucketCount; ++i) merge_bucket(into.buckets[i], std::move(later.buckets[i]));
  into.by_category.merge(later.by_category);
  into.by_ext.merge(std::move(later.by_ext));
  into.files += later.files;
  into.bytes += later.bytes;
  for (std::size_t i = 0; i < kAgeCount; ++i) into.age[i] += later.age[i];
}

}  // namespace pellora::scan
