/*
 * Decides which quick-win buckets a file joins. Path texts, each starting at a "/", name a bucket
 * or mark the trash; age and size add OldLarge, and video size adds LargeMedia; a protected or
 * trashed file joins none. bucket_membership matches a whole path on each call. FolderBucketRules
 * matches a folder's prefix once, then per file only the name plus the prefix's last bytes, where
 * a text could still cross into the name. It settles protection once per folder when possible;
 * otherwise it judges the guard prefix plus the name per file.
 */
#include "scan/buckets.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "scan/junk.hpp"

namespace pellora::scan {
namespace {

struct PathRule {
  Bucket bucket;
  // Eleven slots, the size of the largest rule, DevCaches.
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

// The longest text bounds how far before the end of a prefix a match that crosses into the name
// can begin.
constexpr std::size_t longest_text() {
  std::size_t longest = 0;
  for (const PathRule& rule : kPathRules) {
    for (const std::string_view& t : rule.texts) longest = std::max(longest, t.size());
  }
  for (const std::string_view& t : kTrashTexts) longest = std::max(longest, t.size());
  return longest;
}

constexpr std::size_t kLongestText = longest_text();

struct PathMatch {
  BucketSet buckets = 0;
  bool trash = false;
};

// Every text of the rules, each with what it stands for (a bucket, or the trash).
struct RuleText {
  std::string_view text;
  BucketSet bucket;  // 0 for a trash text
};

constexpr std::size_t count_texts() {
  std::size_t n = kTrashTexts.size();
  for (const PathRule& rule : kPathRules) {
    for (const std::string_view& t : rule.texts) if (!t.empty()) ++n;
  }
  return n;
}

constexpr std::array<RuleText, count_texts()> all_texts() {
  std::array<RuleText, count_texts()> out{};
  std::size_t n = 0;
  for (const std::string_view& t : kTrashTexts) out[n++] = {t, 0};
  for (const PathRule& rule : kPathRules) {
    for (const std::string_view& t : rule.texts) {
      if (!t.empty()) out[n++] = {t, bucket_bit(rule.bucket)};
    }
  }
  return out;
}

constexpr std::array<RuleText, count_texts()> kAllTexts = all_texts();
// The constructor keeps the bucket texts that do not end in "/" in a fixed array of kMaxNameStarts
// entries; this check keeps their count within it.
static_assert(static_cast<std::size_t>(std::count_if(kAllTexts.begin(), kAllTexts.end(), [](const RuleText& r) {
                return r.bucket != 0 && r.text.back() != '/';
              })) <= FolderBucketRules::kMaxNameStarts);
static_assert(std::all_of(kAllTexts.begin(), kAllTexts.end(),
                          [](const RuleText& r) { return r.text.size() >= 2 && r.text.front() == '/'; }));

// Every text starts with "/" and a second byte: only the places after a "/"
// are tried, and only with the texts going on with the byte found there.
PathMatch match_texts(std::string_view text) {
  PathMatch m;
  // Each "/" with a byte after it is a possible start: in "/a/cache/x" the starts 0, 2 and 8 are
  // tried, and "/cache/" matches at 2.
  for (std::size_t at = text.find('/'); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('/', at + 1)) {
    const std::string_view rest = text.substr(at);
    // One place may match several texts and several places may match; all of them are OR'ed
    // together.
    for (const RuleText& rule : kAllTexts) {
      if (rule.text[1] != rest[1] || !rest.starts_with(rule.text)) continue;
      if (rule.bucket == 0) {
        m.trash = true;
      } else {
        m.buckets |= rule.bucket;
      }
    }
  }
  return m;
}

// A protected or trashed file joins no bucket, not even the size ones.
BucketSet decide(bool guarded_out, BucketSet path_buckets, Category category, std::uint64_t size, bool old) {
  if (guarded_out) return 0;
  BucketSet set = path_buckets;
  if (old && size >= kOldLargeMin) set |= bucket_bit(Bucket::OldLarge);
  if (category == Category::Video && size >= kLargeMediaMin) set |= bucket_bit(Bucket::LargeMedia);
  return set;
}

}  // namespace

// Matches the whole path on each call, where FolderBucketRules::membership matches only a name and
// a short tail for each file of a folder.
BucketSet bucket_membership(std::string_view rule_path, Category category, std::uint64_t size, bool old, bool own) {
  const PathMatch m = match_texts(rule_path);
  return decide(is_protected(rule_path, own) || m.trash, m.buckets, category, size, old);
}

FolderBucketRules::FolderBucketRules(std::string_view rule_prefix, std::string_view guard_prefix)
    : prefix_(rule_prefix), guard_prefix_(guard_prefix.empty() ? rule_prefix : guard_prefix) {
  const PathMatch m = match_texts(prefix_);
  folder_buckets_ = m.buckets;
  folder_trash_ = m.trash;
  // When the prefix already settles protection for everything below it, that protection is worked
  // out once here; otherwise membership works it out per file.
  if (protection_settled(guard_prefix_)) {
    protection_ = protection_of(guard_prefix_);
    protection_known_ = true;
  }
  // A text not ending in "/" may end inside a file name: with a prefix ending
  // "/softwaredistribution/", the text "/softwaredistribution/download" is kept as the name start
  // "download".
  for (const PathRule& rule : kPathRules) {
    for (std::string_view t : rule.texts) {
      if (t.empty() || t.back() == '/') continue;
      const std::size_t cut = t.rfind('/') + 1;
      if (prefix_.ends_with(t.substr(0, cut))) name_starts_[name_start_count_++] = {bucket_bit(rule.bucket), t.substr(cut)};
    }
  }
}

BucketSet FolderBucketRules::membership(std::string_view rule_name, Category category, std::uint64_t size, bool old,
                                        bool own, std::string& scratch) const {
  if (protection_known_ && rule_name.find('/') == std::string_view::npos) {
    // Every text other than those of name_starts_ ends with "/", so with no
    // "/" in the name it would lie wholly inside the prefix.
    BucketSet buckets = folder_buckets_;
    for (const NameStart& start : std::span(name_starts_).first(name_start_count_)) {
      if (rule_name.starts_with(start.text)) buckets |= start.bucket;
    }
    return decide(is_protected(protection_, own) || folder_trash_, buckets, category, size, old);
  }
  // A match that is not inside the prefix ends in the name, so it starts in
  // the prefix's last kLongestText - 1 bytes or later.
  const std::size_t keep = std::min(prefix_.size(), kLongestText - 1);
  // The buffer is the caller's, reused across calls so its capacity carries over.
  scratch.assign(prefix_, prefix_.size() - keep, keep);
  scratch.append(rule_name);
  // Matches lying wholly inside the kept tail are also matches of the prefix, so they add nothing
  // new to folder_buckets_ or folder_trash_.
  const PathMatch tail = match_texts(scratch);
  Protection protection = protection_;
  if (!protection_known_) {
    // Overwrites scratch only after the tail match has been taken from it.
    scratch.assign(guard_prefix_).append(rule_name);
    protection = protection_of(scratch);
  }
  return decide(is_protected(protection, own) || folder_trash_ || tail.trash, folder_buckets_ | tail.buckets,
                category, size, old);
}

}  // namespace pellora::scan
