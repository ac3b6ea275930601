#include "scan/assemble.hpp"

#include <algorithm>
#include <numeric>

namespace pellora::scan {
namespace {

// The `keep` largest listed files, largest first, equal sizes in walk order.
std::vector<QuickWinFile> largest_files(const BucketAcc& bucket, std::size_t keep) {
  std::vector<const BucketEntry*> entries;
  entries.reserve(bucket.listed);
  bucket.for_each_listed([&](const BucketEntry& e) { entries.push_back(&e); });
  const std::size_t n = std::min(keep, entries.size());
  // Walk order is the position in `entries`; compare it through the addresses' order there.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                    [&](std::size_t a, std::size_t b) {
                      return entries[a]->size != entries[b]->size ? entries[a]->size > entries[b]->size : a < b;
                    });
  std::vector<QuickWinFile> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const BucketEntry& e = *entries[order[i]];
    out.push_back({std::string(e.name()), e.path, e.size, e.modified});
  }
  return out;
}

}  // namespace

Assembled assemble(WalkOutput walked) {
  Assembled out;
  ScanResult& r = out.result;
  ScanAcc& acc = walked.acc;
  r.root = std::move(walked.root);
  r.total_size = acc.bytes;
  r.total_files = acc.files;
  r.by_category = acc.by_category.in_order();

  r.biggest = std::move(acc.biggest);
  sort_and_cut(r.biggest, kBiggestListed);
  r.biggest_folders = std::move(acc.folders);
  sort_and_cut(r.biggest_folders, kFoldersListed);

  for (const auto& [key, agg] : acc.by_ext.in_order()) r.by_extension.push_back({ext_key_text(key), agg.size, agg.count});
  sort_and_cut(r.by_extension, kExtensionsListed);

  for (std::size_t i = 0; i < kAgeCount; ++i) r.by_age[i] = {kAgeKeys[i], acc.age[i].size, acc.age[i].count};

  for (std::size_t i = 0; i < kBucketCount; ++i) {
    BucketAcc& bucket = acc.buckets[i];
    if (bucket.size == 0) continue;  // only empty files: nothing to win
    r.quick_wins.push_back({kBucketKeys[i], bucket.size, bucket.count, largest_files(bucket, kQuickWinFilesListed)});
    // The map takes the paths themselves: the walk's list is not needed after this.
    std::vector<app::BucketFile>& listed = out.bucket_map[std::string(kBucketKeys[i])];
    listed.reserve(bucket.listed);
    for (auto& chunk : bucket.chunks) {
      for (BucketEntry& entry : chunk) listed.push_back({std::move(entry.path), entry.size});
      std::vector<BucketEntry>().swap(chunk);
    }
  }
  sort_by_size(r.quick_wins);
  return out;
}

}  // namespace pellora::scan
