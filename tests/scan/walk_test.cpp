// The walk and the assembly on real temporary trees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "scan/assemble.hpp"
#include "scan/dir_listing.hpp"
#include "scan/walk.hpp"
#include "scan/temp_tree.hpp"
#include "support/deep_folders.hpp"
#include "support/recording_call.hpp"

namespace pellora::scan {
namespace {

using nlohmann::json;
using testing::TempTree;

// The fixed "now" passed to every walk, so file ages depend on this value and not on the clock.
constexpr std::uint64_t kNow = 1'800'000'000;

// Walk, assemble and reply text in one step, parsed back for field checks. The flag is never set,
// so the walk runs to the end.
json scan_json(const std::string& path, commands::EventSink* sink = nullptr) {
  state::CancelFlag cancel{false};
  return json::parse(to_json(assemble(walk(path, kNow, ::geteuid(), cancel, sink)).result));
}

// Returns the first child with that name, or nullptr. at throws if the node has no "children" key.
const json* child_named(const json& node, const std::string& name) {
  for (const json& c : node.at("children")) {
    if (c.at("name") == name) return &c;
  }
  return nullptr;
}

// Only the three regular files count: 100 + 0 + 300 = 400 bytes. Links (to a folder, a file and
// nothing) and the fifo are left out.
TEST(Walk, CountsRegularFilesOnlyAndNeverFollowsLinksBelowTheRoot) {
  TempTree t;
  t.file("a/one.txt", 100, kNow - 10);
  t.file("a/empty.bin", 0, kNow - 40 * 86'400);
  t.file("two.mp4", 300, kNow - 400 * 86'400);
  t.dir("b");
  t.symlink(t.path("a"), "b/to_folder");
  t.symlink(t.path("two.mp4"), "b/to_file");
  t.symlink(t.path("missing"), "b/dangling");
  t.fifo("b/pipe");
  const json r = scan_json(t.root());

  EXPECT_EQ(r["totalFiles"], 3);
  EXPECT_EQ(r["totalSize"], 400);
  const json& root = r["root"];
  EXPECT_EQ(root["path"], t.root());
  // The root has two.mp4 (300), a (100) and b (0), in that order by size.
  EXPECT_EQ(root["children"].size(), 3u);
  EXPECT_EQ(root["children"][0]["name"], "two.mp4");  // largest first
  EXPECT_EQ(root["children"][0]["category"], "video");
  EXPECT_FALSE(root["children"][0].contains("children"));
  const json* b = child_named(root, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((*b)["children"], json::array());  // links and the fifo do not appear
  EXPECT_FALSE(b->contains("category"));
  const json* a = child_named(root, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((*a)["files"], 2);
  EXPECT_EQ((*a)["children"][0]["modified"], kNow - 10);
  // In a, one.txt (100 bytes, 10 seconds old) comes first and empty.bin (0 bytes) second.
  EXPECT_EQ((*a)["children"][1]["size"], 0);
  // The empty folder b is no biggest-folder candidate; a and the root are.
  ASSERT_EQ(r["biggestFolders"].size(), 2u);
  EXPECT_EQ(r["biggestFolders"][0]["path"], t.root());
  EXPECT_EQ(r["biggestFolders"][1]["path"], t.path("a"));
  // The age rows from the fixed now: 10 seconds old lands in month, 40 days in halfYear, 400 days
  // in twoYears. The empty file still counts once.
  EXPECT_EQ(r["byAge"][0], (json{{"key", "month"}, {"size", 100}, {"count", 1}}));
  EXPECT_EQ(r["byAge"][1], (json{{"key", "halfYear"}, {"size", 0}, {"count", 1}}));
  EXPECT_EQ(r["byAge"][3], (json{{"key", "twoYears"}, {"size", 300}, {"count", 1}}));
}

// Scanning through a link: the reported paths keep the link's name and are not resolved to the
// real folder.
TEST(Walk, TheScannedPathMayItselfBeALink) {
  TempTree t;
  t.file("real/x.txt", 5);
  t.symlink(t.path("real"), "link");
  const json r = scan_json(t.path("link"));
  EXPECT_EQ(r["root"]["path"], t.path("link"));
  EXPECT_EQ(r["root"]["name"], "link");
  EXPECT_EQ(r["root"]["children"][0]["path"], t.path("link") + "/x.txt");
  EXPECT_EQ(r["totalFiles"], 1);
}

// A trailing slash is dropped from the name and from joined paths, while a path ending in ".."
// keeps the whole path as its name.
TEST(Walk, RootNamesAndJoinedPaths) {
  TempTree t;
  t.file("d/x.txt", 5);
  EXPECT_EQ(scan_json(t.path("d") + "/")["root"]["name"], "d");
  EXPECT_EQ(scan_json(t.path("d") + "/")["root"]["children"][0]["path"], t.path("d") + "/x.txt");
  EXPECT_EQ(scan_json(t.path("d") + "/..")["root"]["name"], t.path("d") + "/..");
}

// Sizes 1000 + i are all different, so the largest 60 are the entries 60 and up. Every tenth entry
// is a folder holding one file, so a folder counts as one file in the group.
TEST(Walk, GroupsAllButTheSixtyLargestChildren) {
  for (const int entries : {60, 61, 100}) {
    TempTree t;
    for (int i = 0; i < entries; ++i) {
      if (i % 10 == 3) {
        t.file("s" + std::to_string(i) + "/f", static_cast<std::uint64_t>(1000 + i));
      } else {
        t.file("f" + std::to_string(i), static_cast<std::uint64_t>(1000 + i));
      }
    }
    const json root = scan_json(t.root())["root"];
    const json& kids = root["children"];
    if (entries == 60) {
      EXPECT_EQ(kids.size(), 60u);
      continue;
    }
    ASSERT_EQ(kids.size(), 61u);
    const json& group = kids[60];
    // For 100 entries the group holds the 40 smallest, 1000 to 1039 bytes, and 40 files.
    const int hidden = entries - 60;
    EXPECT_EQ(group["name"], std::to_string(hidden) + " smaller items");
    EXPECT_EQ(group["path"], "");
    EXPECT_EQ(group["category"], "other");
    EXPECT_FALSE(group.contains("modified"));
    EXPECT_FALSE(group.contains("children"));
    std::uint64_t hidden_size = 0;
    for (int i = 0; i < hidden; ++i) hidden_size += static_cast<std::uint64_t>(1000 + i);
    EXPECT_EQ(group["size"], hidden_size);
    EXPECT_EQ(group["files"], hidden);
    EXPECT_EQ(kids[0]["size"], 1000 + entries - 1);
  }
}

// 70 files of 10 bytes and one empty file: 71 entries, so 11 go into the group, ten of size 10 and
// z, which adds nothing: 100 bytes.
TEST(Walk, EqualSizesKeepListingOrderAndGroupingNodeStaysLast) {
  TempTree t;
  for (int i = 0; i < 70; ++i) t.file("f" + std::to_string(i), 10);
  t.file("z", 0);
  const json r = scan_json(t.root());
  // Listing order is the file system's: compare with what readdir returns.
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(t.root())) {
    if (e.path().filename() != "z") listing.push_back(e.path().filename().string());
  }
  const json& kids = r["root"]["children"];
  // The first 60 equal-sized children follow readdir order exactly.
  for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(kids[i]["name"], listing[i]);
  EXPECT_EQ(kids[60]["name"], "11 smaller items");
  EXPECT_EQ(kids[60]["size"], 100);
  // biggest: 50 files of size 10 in the order the walk met them.
  ASSERT_EQ(r["biggest"].size(), 50u);
  for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(r["biggest"][i]["name"], listing[i]);
}

// A time before the epoch gives no "modified" field, while a future time is kept as it is.
TEST(Walk, TimesBeforeTheEpochOrInTheFutureAndNamesThatAreNotUtf8) {
  TempTree t;
  t.file("old.txt", 1, -86'400);
  t.file("future.txt", 2, static_cast<std::int64_t>(kNow) + 1'000'000);
  t.file(std::string("bad\xFF\xC3name.txt"), 3);
  const json r = scan_json(t.root());
  const json* old_file = child_named(r["root"], "old.txt");
  ASSERT_NE(old_file, nullptr);
  EXPECT_FALSE(old_file->contains("modified"));
  EXPECT_EQ((*child_named(r["root"], "future.txt"))["modified"], kNow + 1'000'000);
  // Each invalid byte (0xFF and the lone 0xC3) becomes U+FFFD (EF BF BD), in the name and in the
  // joined path alike.
  const std::string repaired = "bad\xEF\xBF\xBD\xEF\xBF\xBDname.txt";
  const json* bad = child_named(r["root"], repaired);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ((*bad)["path"], t.root() + "/" + repaired);
  EXPECT_EQ(r["byAge"][0]["count"], 2);  // the future file counts as age 0; the old one has no time
  EXPECT_EQ(r["totalFiles"], 3);
}

TEST(Walk, DeepTreesBeyondPathMaxWithFewDescriptors) {
  TempTree t;
  // 6000 levels of "/d" make paths of about 12,000 bytes, far past PATH_MAX.
  constexpr int kDepth = 6'000;  // paths of 12,000 bytes
  {
    testing::FolderCursor at(t.root());
    for (int i = 0; i < kDepth; ++i) at.down("d");
    at.file("deep.txt", "hello");
  }
  struct rlimit saved {};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  struct rlimit low = saved;
  // Only 64 descriptors while walking 6000 levels deep, so the walk cannot hold one open
  // descriptor per level.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  state::CancelFlag cancel{false};
  // The limit is restored right after the walk, before any check can stop the test.
  WalkOutput out = walk(t.root(), kNow, ::geteuid(), cancel, nullptr);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(out.root.files, 1u);
  EXPECT_EQ(out.root.size, 5u);
  // Folders are recorded down to the last path that fits; below it the
  // remaining levels and the file are one node without a path.
  const ScanNode* at = &out.root;
  int depth = 0;
  // Follows the first child while it is a folder. Each level has one child, so this runs down the
  // chain to the last recorded folder.
  while (at->children && !at->children->empty() && at->children->front().children) {
    at = &at->children->front();
    ++depth;
  }
  // Each level adds two bytes ("/d"), and a recorded path must stay under PATH_MAX. With PATH_MAX
  // 4096 and a 40-byte root: (4096 - 1 - 40) / 2 = 2027 levels.
  const int recorded = static_cast<int>((PATH_MAX - 1 - t.root().size()) / 2);
  EXPECT_EQ(depth, recorded);
  EXPECT_EQ(at->path.size(), t.root().size() + 2 * static_cast<std::size_t>(recorded));
  EXPECT_EQ(at->files, 1u);
  ASSERT_EQ(at->child_count(), 1u);
  const ScanNode& past = at->children->front();
  // The remaining kDepth - recorded folders plus the file: with 2027 recorded, 6000 - 2027 + 1 =
  // 3974 items.
  EXPECT_EQ(past.name, std::to_string(kDepth - recorded + 1) + " items beyond the path limit");
  EXPECT_EQ(past.path, "");
  EXPECT_EQ(past.size, 5u);
  EXPECT_EQ(past.files, 1u);
  EXPECT_FALSE(past.children.has_value());
  ASSERT_FALSE(out.acc.folders.empty());
  for (const FolderInfo& folder : out.acc.folders) EXPECT_LT(folder.path.size(), std::size_t{PATH_MAX});
  // The only file lies beyond the limit, so it has no path and cannot appear among the biggest
  // files.
  EXPECT_TRUE(out.acc.biggest.empty());
}

TEST(Walk, ProgressEveryFiveHundredFiles) {
  // 499 files give no event, 500 give one, 1001 give two. Each event is sent at a multiple of 500
  // with 3 bytes per file so far.
  for (const int files : {499, 500, 1001}) {
    TempTree t;
    for (int i = 0; i < files; ++i) t.file("d" + std::to_string(i % 7) + "/f" + std::to_string(i), 3);
    testing::RecordingSink sink;
    state::CancelFlag cancel{false};
    walk(t.root(), kNow, ::geteuid(), cancel, &sink);
    const auto events = sink.events();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(files / 500)) << files;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const json p = json::parse(events[i].second);
      EXPECT_EQ(events[i].first, "scan-progress");
      EXPECT_EQ(p["files"], 500 * (i + 1));
      EXPECT_EQ(p["bytes"], 3 * 500 * (i + 1));
      EXPECT_TRUE(p["path"].get<std::string>().starts_with(t.root() + "/d"));
    }
  }
}

// Listings longer than one read: every entry counts, on whatever file system
// the fixture lies (ext4 here, where a short read ends the listing).
TEST(Walk, ListingsLongerThanOneReadAreReadWhole) {
  TempTree t;
  constexpr int kFiles = 3000;
  const std::string padding(100, 'n');
  // 3000 names of over 100 bytes each make a listing larger than one read buffer. The small folder
  // checks that a short listing is read too.
  for (int i = 0; i < kFiles; ++i) t.file("big/" + padding + std::to_string(i), 1);
  for (const int files : {1, 2}) t.file("small/f" + std::to_string(files), 1);
  const json r = scan_json(t.root());
  EXPECT_EQ(r["totalFiles"], kFiles + 2);
  EXPECT_EQ((*child_named(r["root"], "big"))["files"], kFiles);
}

TEST(DirListing, ShortReadsEndListingsOnlyWhereTheBufferIsFilledToTheEnd) {
  // Named kLargestDirent; its value is 280.
  EXPECT_EQ(kLargestDirent, 280u);  // 19 bytes of fields, 255 of name, the terminator, rounded to 8
  EXPECT_TRUE(short_read_ends_listing(EXT4_SUPER_MAGIC));
  const std::int64_t fuse = 0x65735546;
  for (const std::int64_t other : std::initializer_list<std::int64_t>{TMPFS_MAGIC, NFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
                                                                       fuse, 0}) {
    EXPECT_FALSE(short_read_ends_listing(other)) << other;
  }
  constexpr std::size_t kBuffer = 64 * 1024;
  // Room is left while at least kLargestDirent bytes remain. For 65,536 bytes, using 65,256 leaves
  // exactly 280 (true), one byte more leaves 279 (false).
  EXPECT_TRUE(left_room_for_any_entry(0, kBuffer));
  EXPECT_TRUE(left_room_for_any_entry(kBuffer - kLargestDirent, kBuffer));
  EXPECT_FALSE(left_room_for_any_entry(kBuffer - kLargestDirent + 1, kBuffer));
  EXPECT_FALSE(left_room_for_any_entry(kBuffer, kBuffer));
}

// With no files every list is empty, byCategory is an empty object, and byAge still has its five
// rows, all zero.
TEST(Assemble, EmptyFolder) {
  TempTree t;
  const json r = scan_json(t.root());
  EXPECT_EQ(r["root"]["children"], json::array());
  EXPECT_EQ(r["totalSize"], 0);
  EXPECT_EQ(r["byCategory"], json::object());
  EXPECT_EQ(r["biggest"], json::array());
  EXPECT_EQ(r["biggestFolders"], json::array());
  EXPECT_EQ(r["byExtension"], json::array());
  EXPECT_EQ(r["quickWins"], json::array());
  ASSERT_EQ(r["byAge"].size(), 5u);
  EXPECT_EQ(r["byAge"][4], (json{{"key", "older"}, {"size", 0}, {"count", 0}}));
}

// The file under .Trash is in no bucket, which the tempCache count of 3 (a.log, b.log and the
// empty cache file) shows.
TEST(Assemble, QuickWinsBucketMapAndExtensions) {
  TempTree t;
  t.file("tmp/a.log", 10, kNow - 400 * 86'400);
  t.file("tmp/b.log", 30);
  t.file("Downloads/c.zip", 40);
  t.file("Downloads/movie.mkv", kLargeMediaMin);
  t.file("cache/empty", 0);
  t.file(".Trash/tmp/gone.bin", 99);
  for (int i = 0; i < 30; ++i) t.file("exts/f." + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i), static_cast<std::uint64_t>(i + 1));
  state::CancelFlag cancel{false};
  Assembled a = assemble(walk(t.root(), kNow, ::geteuid(), cancel, nullptr));
  const json r = json::parse(to_json(a.result));

  std::vector<std::string> keys;
  for (const json& w : r["quickWins"]) keys.push_back(w["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"downloads", "largeMedia", "tempCache"}));
  const json& temp = r["quickWins"][2];
  EXPECT_EQ(temp["size"], 40);
  EXPECT_EQ(temp["count"], 3);  // the empty cache file counts but adds nothing
  // The tempCache files list b.log (30 bytes) before a.log (10 bytes), which keeps its old time.
  EXPECT_EQ(temp["files"][0]["name"], "b.log");
  EXPECT_EQ(temp["files"][1]["modified"], kNow - 400 * 86'400);
  EXPECT_EQ(a.bucket_map.size(), 3u);
  EXPECT_EQ(a.bucket_map.at("tempCache").size(), 3u);
  // No file qualifies for oldLarge, so it gets no bucket_map entry.
  EXPECT_FALSE(a.bucket_map.contains("oldLarge"));
  EXPECT_EQ(r["byExtension"].size(), 24u);
  EXPECT_EQ(r["byExtension"][0]["size"], kLargeMediaMin);
}

// Files in several buckets at once: every combination counts each file once,
// so any union of buckets is exact and none exceeds the scanned size.
TEST(Assemble, QuickWinCombosCountEachFileOnce) {
  TempTree t;
  const std::int64_t old = kNow - 400 * 86'400;
  t.file("home/Library/Caches/Homebrew/pkg.tar.gz", 100);  // tempCache ("/caches/") and devCaches
  t.file("home/Downloads/old.mkv", kOldLargeMin, old);      // downloads, oldLarge, largeMedia
  t.file("home/Downloads/new.mp4", kLargeMediaMin);         // downloads, largeMedia
  t.file("home/Downloads/tmp/part.bin", 7);                 // downloads, tempCache
  t.file("home/.cache/thumb.png", 11);                      // devCaches
  t.file("home/tmp/z.log", 13);                             // tempCache
  t.file("home/tmp/empty.log", 0);                          // tempCache, adding nothing
  t.file("home/notes.txt", 1000);                           // no bucket
  t.file("home/.Trash/Downloads/gone.mkv", kLargeMediaMin); // guarded: no bucket
  state::CancelFlag cancel{false};
  const std::string text = to_json(assemble(walk(t.root(), kNow, ::geteuid(), cancel, nullptr)).result);
  const json r = json::parse(text);

  const std::uint64_t o = kOldLargeMin, m = kLargeMediaMin;
  const json expected = json::parse(R"([
    {"keys":["tempCache"],"size":13,"count":2},
    {"keys":["tempCache","downloads"],"size":7,"count":1},
    {"keys":["downloads","largeMedia"],"size":)" + std::to_string(m) + R"(,"count":1},
    {"keys":["downloads","oldLarge","largeMedia"],"size":)" + std::to_string(o) + R"(,"count":1},
    {"keys":["devCaches"],"size":11,"count":1},
    {"keys":["tempCache","devCaches"],"size":100,"count":1}])");
  EXPECT_EQ(r["quickWinCombos"], expected);

  // Each bucket is the sum of the combinations holding it; the buckets overlap
  // (their sum is 238 + 3 o + 2 m), the combinations do not.
  std::uint64_t union_size = 0, bucket_sum = 0;
  for (const json& c : r["quickWinCombos"]) union_size += c["size"].get<std::uint64_t>();
  for (const json& w : r["quickWins"]) {
    std::uint64_t from_combos = 0;
    for (const json& c : r["quickWinCombos"]) {
      for (const json& k : c["keys"]) from_combos += k == w["key"] ? c["size"].get<std::uint64_t>() : 0;
    }
    EXPECT_EQ(w["size"], from_combos) << w["key"];
    bucket_sum += w["size"].get<std::uint64_t>();
  }
  // tempCache 13 + 7 + 100, downloads 7 + m + o, largeMedia m + o, oldLarge o and devCaches 11 +
  // 100 add up to 238 + 3o + 2m.
  EXPECT_EQ(bucket_sum, 238 + 3 * o + 2 * m);
  // Each file once: 13 + 7 + m + o + 11 + 100 = 131 + o + m.
  EXPECT_EQ(union_size, 131 + o + m);
  EXPECT_LE(union_size, r["totalSize"].get<std::uint64_t>());
  // The new key comes last: every earlier key keeps its place.
  const nlohmann::ordered_json in_order = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = in_order.begin(); it != in_order.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "totalSize", "totalFiles", "byCategory", "biggest", "biggestFolders",
                                            "byExtension", "byAge", "quickWins", "quickWinCombos"}));
}

// Unreadable folders, as a user who cannot read them (tests run as root).
TEST(Walk, UnreadableFolderIsAnEmptyNode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  // mkdtemp makes the root mode 0700, hence the chmod calls below that let the unprivileged user
  // enter.
  TempTree t("/tmp");  // reachable by the unprivileged user
  t.file("open/a.txt", 4);
  t.file("locked/secret.txt", 1000);
  t.file("locked/sub/deeper.txt", 1000);
  ::chmod(t.root().c_str(), 0755);
  ::chmod(t.path("open").c_str(), 0755);
  ::chmod(t.path("open/a.txt").c_str(), 0644);
  ::chmod(t.path("locked").c_str(), 0);
  // The program runs as user and group 65534 with no extra groups, so the locked folder (mode 0)
  // really cannot be read.
  const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + std::string(PELLORA_CMD) +
                              " scan '{\"path\":\"" + t.root() + "\"}'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ASSERT_EQ(::pclose(pipe), 0) << out;
  // The reply is the JSON after the last "\nok " line of the output.
  const std::size_t ok = out.rfind("\nok ");
  ASSERT_NE(ok, std::string::npos) << out;
  const json r = json::parse(out.substr(ok + 4));
  EXPECT_EQ(r["totalFiles"], 1);
  const json* locked = child_named(r["root"], "locked");
  ASSERT_NE(locked, nullptr);
  // The locked folder is still listed as a node with no children and size 0, and it keeps its
  // modified time.
  EXPECT_EQ((*locked)["children"], json::array());
  EXPECT_EQ((*locked)["size"], 0);
  EXPECT_TRUE(locked->contains("modified"));
}

}  // namespace
}  // namespace pellora::scan
