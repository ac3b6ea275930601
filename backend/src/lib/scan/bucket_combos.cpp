/*
 * Adds up per-thread tallies of files per bucket combination and lists the non-empty combinations.
 */
#include "scan/bucket_combos.hpp"

namespace pellora::scan {

void BucketComboTally::merge(const BucketComboTally& other) {
  for (std::size_t i = 0; i < kSets; ++i) totals_[i] += other.totals_[i];
}

std::vector<QuickWinCombo> BucketComboTally::met() const {
  std::vector<QuickWinCombo> out;
  // Starts at 1: set 0 joins no bucket.
  for (std::size_t i = 1; i < kSets; ++i) {
    if (totals_[i].count != 0) out.push_back({static_cast<BucketSet>(i), totals_[i].size, totals_[i].count});
  }
  return out;
}

}  // namespace pellora::scan
