/*
 * Grows a bucket file by file and joins buckets of consecutive walk parts; the totals count every
 * file, while the list keeps only the first kBucketListCap in walk order.
 */
#include "scan/bucket_list.hpp"

namespace pellora::scan {

void push_bucket(BucketAcc& bucket, FolderId folder, std::string_view folder_prefix, std::string_view name,
                 std::uint64_t size, std::optional<std::uint64_t> modified) {
  bucket.size += size;
  ++bucket.count;
  // Past the cap a file still adds to size and count, just not to the list.
  if (bucket.list.size() >= kBucketListCap) return;
  if (bucket.list.empty() || bucket.open_folder != folder || !bucket.list.last_group_fits(name)) {
    bucket.list.start_group(folder_prefix, name.size());
    bucket.open_folder = folder;
  }
  bucket.list.add(name, size, modified);
}

void merge_bucket(BucketAcc& into, BucketAcc&& later) {
  into.size += later.size;
  into.count += later.count;
  if (!later.list.empty() && into.list.size() < kBucketListCap) {
    const bool cut = into.list.size() + later.list.size() > kBucketListCap;
    into.list.append(std::move(later.list), kBucketListCap);
    // After a cut the last group may be another folder's.
    into.open_folder = cut ? nullptr : later.open_folder;
  }
  // Leaves `later` emptied so its groups cannot be used twice.
  later.list = state::BucketList();
  later.open_folder = nullptr;
}

}  // namespace pellora::scan
