// The files per combination of quick-win buckets. A file joins every bucket
// whose rule it meets, so bucket sizes overlap; each file lies in exactly one
// combination, so any union of buckets is the sum over the combinations that
// share a bucket with it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "scan/keys.hpp"
#include "scan/records.hpp"

namespace pellora::scan {

class BucketComboTally {
 public:
  // `buckets` is the whole set the file joined (not empty).
  void add(BucketSet buckets, std::uint64_t size) { totals_[buckets].add(size); }
  // Sums do not depend on the order files come in: the parallel walk keeps one
  // tally per thread and adds them up at the end.
  void merge(const BucketComboTally& other);
  // The combinations met, ascending by bucket set.
  std::vector<QuickWinCombo> met() const;

 private:
  static constexpr std::size_t kSets = std::size_t{1} << kBucketCount;
  std::array<CatAgg, kSets> totals_{};
};

}  // namespace pellora::scan
