#include "scan/assemble.hpp"

#include <algorithm>

namespace pellora::scan {
namespace {

// The `keep` largest listed files, largest first, equal sizes in walk order.
// A bounded heap of positions: nothing is copied for the files left out.
std::vector<QuickWinFile> largest_files(const state::BucketList& list, std::size_t keep) {
  struct Pick {
    std::uint64_t size;
    std::size_t seq;  // walk order
    const state::BucketGroup* group;
    std::size_t at;
  };
  const auto better = [](const Pick& a, const Pick& b) { return a.size != b.size ? a.size > b.size : a.seq < b.seq; };
  std::vector<Pick> heap;  // the worst kept pick on top
  heap.reserve(std::min(keep, list.size()));
  std::size_t seq = 0;
  list.for_each_file([&](const state::BucketGroup& group, std::size_t i) {
    const Pick pick{group.file_size(i), seq++, &group, i};
    if (heap.size() < keep) {
      heap.push_back(pick);
      std::push_heap(heap.begin(), heap.end(), better);
    } else if (keep != 0 && better(pick, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), better);
      heap.back() = pick;
      std::push_heap(heap.begin(), heap.end(), better);
    }
  });
  std::sort_heap(heap.begin(), heap.end(), better);
  std::vector<QuickWinFile> out;
  out.reserve(heap.size());
  for (const Pick& p : heap) {
    out.push_back({std::string(p.group->name(p.at)), p.group->path(p.at), p.size, p.group->modified(p.at)});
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
    r.quick_wins.push_back(
        {kBucketKeys[i], bucket.size, bucket.count, largest_files(bucket.list, kQuickWinFilesListed)});
    // The map takes the walk's groups as they are.
    out.bucket_map.emplace(kBucketKeys[i], std::move(bucket.list));
  }
  sort_by_size(r.quick_wins);
  r.quick_win_combos = walked.combos.met();
  return out;
}

}  // namespace pellora::scan
