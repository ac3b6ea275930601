#include "scan/assemble.hpp"

#include <algorithm>
#include <numeric>

namespace pellora::scan {
namespace {

// The `keep` largest files, largest first, equal sizes in walk order; the list
// itself stays in walk order for the bucket map.
std::vector<QuickWinFile> largest_files(std::vector<QuickWinFile>& files, std::size_t keep) {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto before = [&](std::size_t a, std::size_t b) {
    return files[a].size != files[b].size ? files[a].size > files[b].size : a < b;
  };
  const std::size_t n = std::min(keep, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(), before);
  std::vector<QuickWinFile> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(files[order[i]]));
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
    std::vector<app::BucketFile>& listed = out.bucket_map[std::string(kBucketKeys[i])];
    listed.reserve(bucket.files.size());
    for (const QuickWinFile& file : bucket.files) listed.push_back({file.path, file.size});
    r.quick_wins.push_back({kBucketKeys[i], bucket.size, bucket.count, largest_files(bucket.files, kQuickWinFilesListed)});
  }
  sort_by_size(r.quick_wins);
  return out;
}

}  // namespace pellora::scan
