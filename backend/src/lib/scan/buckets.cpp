#include "scan/buckets.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "scan/junk.hpp"

namespace pellora::scan {
namespace {

struct PathRule {
  Bucket bucket;
  std::array<std::string_view, 11> texts;  // unused slots stay empty
};

constexpr std::array<PathRule, 5> kPathRules = {{
    {Bucket::TempCache,
     {"/temp/", "/tmp/", "/cache/", "/caches/", "/code cache/", "/gpucache/", "/inetcache/",
      "/appdata/local/temp"}},
    {Bucket::Downloads, {"/downloads/"}},
    {Bucket::WindowsLeftovers, {"/windows.old", "/softwaredistribution/download", "/windows/temp"}},
    {Bucket::DevCaches,
     {"/library/developer/xcode/deriveddata/", "/library/developer/xcode/ios devicesupport/",
      "/library/developer/xcode/watchos devicesupport/", "/library/developer/coresimulator/caches/",
      "/library/caches/homebrew/", "/library/caches/pip/", "/.npm/_cacache/", "/.gradle/caches/",
      "/.cocoapods/repos/", "/.cargo/registry/cache/", "/.cache/"}},
    {Bucket::DeviceBackups, {"/library/application support/mobilesync/backup/"}},
}};

constexpr std::array<std::string_view, 3> kTrashTexts = {"/.trash/", "/$recycle.bin/", "/.trashes/"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

BucketSet bucket_membership(std::string_view rule_path, Category category, std::uint64_t size, bool old) {
  if (is_protected(rule_path)) return 0;
  if (std::any_of(kTrashTexts.begin(), kTrashTexts.end(), [&](std::string_view t) { return contains(rule_path, t); })) {
    return 0;
  }
  BucketSet set = 0;
  for (const PathRule& rule : kPathRules) {
    for (std::string_view text : rule.texts) {
      if (!text.empty() && contains(rule_path, text)) {
        set |= bucket_bit(rule.bucket);
        break;
      }
    }
  }
  if (old && size >= kOldLargeMin) set |= bucket_bit(Bucket::OldLarge);
  if (category == Category::Video && size >= kLargeMediaMin) set |= bucket_bit(Bucket::LargeMedia);
  return set;
}

void push_bucket(BucketAcc& bucket, std::string_view name, std::string_view path, std::uint64_t size,
                 std::optional<std::uint64_t> modified) {
  bucket.size += size;
  ++bucket.count;
  if (bucket.files.size() < kBucketListCap) {
    bucket.files.push_back({std::string(name), std::string(path), size, modified});
  }
}

void merge_bucket(BucketAcc& into, BucketAcc&& later) {
  into.size += later.size;
  into.count += later.count;
  if (into.files.empty()) {
    into.files = std::move(later.files);  // the common case: nothing listed before it
  } else {
    const std::size_t room = kBucketListCap - std::min(kBucketListCap, into.files.size());
    const std::size_t take = std::min(room, later.files.size());
    into.files.insert(into.files.end(), std::make_move_iterator(later.files.begin()),
                      std::make_move_iterator(later.files.begin() + static_cast<std::ptrdiff_t>(take)));
  }
  later.files.clear();
}

}  // namespace pellora::scan
