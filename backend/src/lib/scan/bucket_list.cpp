#include "scan/bucket_list.hpp"

namespace pellora::scan {

void push_bucket(BucketAcc& bucket, FolderId folder, std::string_view folder_prefix, std::string_view name,
                 std::uint64_t size, std::optional<std::uint64_t> modified) {
  bucket.size += size;
  ++bucket.count;
  if (bucket.list.size() >= kBucketListCap) return;
  if (bucket.list.empty() || bucket.open_folder != folder || !bucket.list.last_group().fits(name)) {
    bucket.list.start_group(folder_prefix);
    bucket.open_folder = folder;
  }
  bucket.list.add(name, size, modified);
}

void merge_bucket(BucketAcc& into, BucketAcc&& later) {
  into.size += later.size;
  into.count += later.count;
  if (into.list.size() < kBucketListCap && !later.list.empty()) {
    into.list.append(std::move(later.list));
    into.open_folder = later.open_folder;
    if (into.list.size() > kBucketListCap) {
      into.list.truncate(kBucketListCap);
      into.open_folder = nullptr;  // the last group may be another folder's now
    }
  }
  later.list = app::BucketList();
  later.open_folder = nullptr;
}

}  // namespace pellora::scan
