// Bucket lists in folder groups: order across merges, the cap cut, group
// identity, joined paths and the 300 largest picked from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "scan/assemble.hpp"
#include "scan/bucket_list.hpp"
#include "scan/merge_in_parts.hpp"

namespace pellora::scan {
namespace {

// Stand-ins for the walk's folder jobs: only their addresses matter.
std::array<char, 64> g_folders;
FolderId folder(std::size_t i) { return &g_folders.at(i); }

std::vector<std::string> paths_of(const BucketAcc& bucket) {
  std::vector<std::string> out;
  for (const state::BucketFile& f : bucket.list.files()) out.push_back(f.path);
  return out;
}

TEST(BucketList, PushStopsListingAtTheCapButKeepsCounting) {
  BucketAcc bucket;
  for (std::size_t i = 0; i < kBucketListCap + 1; ++i) push_bucket(bucket, folder(0), "/t/", "f", 2, std::nullopt);
  EXPECT_EQ(bucket.count, kBucketListCap + 1);
  EXPECT_EQ(bucket.size, 2 * (kBucketListCap + 1));
  EXPECT_EQ(bucket.list.size(), kBucketListCap);
  ASSERT_EQ(bucket.list.groups().size(), 1u);  // one folder, one group
  const std::vector<state::BucketFile> files = bucket.list.files();
  ASSERT_EQ(files.size(), kBucketListCap);
  EXPECT_EQ(files.back(), (state::BucketFile{"/t/f", 2}));
}

// The cut at the cap keeps the walk's first files: whole groups go, and the
// group it lands in keeps its head.
TEST(BucketList, MergeConcatenatesInOrderAndCutsAtTheCap) {
  struct Case {
    std::size_t before;  // files already listed
    std::vector<std::size_t> groups;  // files per folder of the later part
    std::vector<std::string> kept;   // the later part's paths that stay
  };
  const std::vector<Case> cases = {
      {kBucketListCap - 2, {5}, {"/b0/0", "/b0/1"}},                          // inside the only group
      {kBucketListCap - 5, {3, 4}, {"/b0/0", "/b0/1", "/b0/2", "/b1/0", "/b1/1"}},  // inside the second
      {kBucketListCap - 3, {3, 4}, {"/b0/0", "/b0/1", "/b0/2"}},             // at a group's end
      {kBucketListCap, {2}, {}},                                              // full: nothing more
      {10, {2, 1}, {"/b0/0", "/b0/1", "/b1/0"}},                              // far below: all
  };
  for (const Case& c : cases) {
    BucketAcc first;
    BucketAcc second;
    for (std::size_t i = 0; i < c.before; ++i) push_bucket(first, folder(0), "/a/", "x", 1, std::nullopt);
    std::size_t later_files = 0;
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      const std::string prefix = "/b" + std::to_string(g) + "/";
      for (std::size_t i = 0; i < c.groups[g]; ++i, ++later_files) {
        push_bucket(second, folder(1 + g), prefix, std::to_string(i), 3, 7);
      }
    }
    merge_bucket(first, std::move(second));
    EXPECT_EQ(first.count, c.before + later_files) << c.before;
    EXPECT_EQ(first.size, c.before + 3 * later_files) << c.before;
    EXPECT_EQ(first.list.size(), c.before + c.kept.size()) << c.before;
    EXPECT_TRUE(second.list.empty());
    std::vector<std::string> paths = paths_of(first);
    ASSERT_EQ(paths.size(), c.before + c.kept.size());
    EXPECT_TRUE(std::all_of(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(c.before),
                            [](const std::string& p) { return p == "/a/x"; }));
    paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(c.before));
    EXPECT_EQ(paths, c.kept) << c.before;
  }
}

// Nested merges of parts cut anywhere, folders spread across parts, give the
// list of one pass.
TEST(BucketList, OrderAcrossMergesEqualsOnePass) {
  struct File {
    std::size_t folder;
    std::string name;
    std::uint64_t size;
  };
  std::vector<File> files;
  std::uint32_t seed = 99;
  std::size_t current = 0;
  for (std::size_t i = 0; i < 3000; ++i) {
    seed = seed * 1'664'525u + 1'013'904'223u;
    // Runs of one folder's files; a folder comes back later as after a subfolder.
    if ((seed >> 24) % 5 == 0) current = (seed >> 16) % 40;
    files.push_back({current, "n" + std::to_string(i), (seed >> 8) % 100});
  }
  const auto push = [&](BucketAcc& acc, std::size_t i) {
    const File& f = files[i];
    push_bucket(acc, folder(f.folder), "/f" + std::to_string(f.folder) + "/", f.name, f.size, std::nullopt);
  };
  BucketAcc whole;
  for (std::size_t i = 0; i < files.size(); ++i) push(whole, i);
  const std::vector<state::BucketFile> expected = whole.list.files();

  for (const std::size_t part : {1u, 3u, 64u, 1000u}) {
    const BucketAcc merged = testing::merge_in_parts<BucketAcc>(
        files.size(), part, push, [](BucketAcc& into, BucketAcc&& later) { merge_bucket(into, std::move(later)); });
    EXPECT_EQ(merged.list.files(), expected) << part;
    EXPECT_EQ(merged.count, whole.count);
    EXPECT_EQ(merged.size, whole.size);
  }
}

TEST(BucketList, GroupsFollowTheFolderNotItsPathText) {
  BucketAcc bucket;
  // Two folders whose names both became "a\uFFFD" read the same path text.
  const std::string twin = "/r/a\xEF\xBF\xBD/";
  push_bucket(bucket, folder(0), twin, "1", 1, std::nullopt);
  push_bucket(bucket, folder(0), twin, "2", 2, std::nullopt);
  push_bucket(bucket, folder(1), twin, "3", 3, std::nullopt);
  push_bucket(bucket, folder(0), twin, "4", 4, std::nullopt);  // back to the first: a group of its own
  std::vector<std::size_t> sizes;
  for (const state::BucketGroup& g : bucket.list.groups()) sizes.push_back(g.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 1, 1}));
  EXPECT_EQ(bucket.list.files(), (std::vector<state::BucketFile>{{twin + "1", 1}, {twin + "2", 2}, {twin + "3", 3},
                                                                {twin + "4", 4}}));
}

TEST(BucketList, FilesJoinPrefixAndName) {
  BucketAcc bucket;
  push_bucket(bucket, folder(0), "/", "top", 1, 5);
  push_bucket(bucket, folder(1), "/x/y z/", "", 2, std::nullopt);  // an empty name leaves the prefix alone
  push_bucket(bucket, folder(1), "/x/y z/", "\xC3\xA9t\xC3\xA9.txt", 3, 0);
  push_bucket(bucket, folder(2), "", "bare", 4, std::nullopt);
  EXPECT_EQ(bucket.list.files(), (std::vector<state::BucketFile>{
                                     {"/top", 1}, {"/x/y z/", 2}, {"/x/y z/\xC3\xA9t\xC3\xA9.txt", 3}, {"bare", 4}}));
  const state::BucketGroup& second = *std::next(bucket.list.groups().begin());
  EXPECT_EQ(second.prefix(), "/x/y z/");
  EXPECT_EQ(second.name(1), "\xC3\xA9t\xC3\xA9.txt");
  EXPECT_EQ(second.modified(0), std::nullopt);
  EXPECT_EQ(second.modified(1), std::optional<std::uint64_t>(0));
}

// A group that grows moves to a larger block: whatever list holds it after
// moves, appends and copies must keep pointing at it.
TEST(BucketList, GroupsGrowInPlaceAfterMovesAppendsAndCopies) {
  std::vector<state::BucketFile> expected;
  const auto add = [&](state::BucketList& list, const std::string& prefix, int n) {
    for (int i = 0; i < n; ++i) {
      const std::string name = "file-with-a-longer-name-" + std::to_string(expected.size());
      list.add(name, expected.size(), std::nullopt);
      expected.push_back({prefix + name, expected.size()});
    }
  };
  state::BucketList one;  // a single group, moved whole
  one.start_group("/one/");
  add(one, "/one/", 3);
  state::BucketList list(std::move(one));
  EXPECT_TRUE(one.empty());
  add(list, "/one/", 200);

  state::BucketList single;  // appended with one group
  single.start_group("/s/");
  add(single, "/s/", 2);
  list.append(std::move(single), kBucketListCap);
  add(list, "/s/", 200);

  state::BucketList several;  // appended with two groups
  several.start_group("/x/");
  add(several, "/x/", 1);
  several.start_group("/y/");
  add(several, "/y/", 1);
  list.append(std::move(several), kBucketListCap);
  add(list, "/y/", 200);
  EXPECT_EQ(list.files(), expected);
  EXPECT_EQ(list.groups().size(), 4u);

  state::BucketList copy = list;
  const std::vector<state::BucketFile> at_copy = expected;
  add(list, "/y/", 50);
  EXPECT_EQ(list.files(), expected);
  EXPECT_EQ(copy.files(), at_copy);
  copy = list;
  EXPECT_EQ(copy.files(), expected);
}

// The reply lists the 300 largest, equal sizes in walk order, with name, path
// and time; the map keeps every listed file in walk order.
TEST(BucketList, AssembleListsTheLargestInWalkOrderAndMovesTheListToTheMap) {
  ScanAcc acc;
  BucketAcc& temp = acc.buckets[static_cast<std::size_t>(Bucket::TempCache)];
  std::vector<QuickWinFile> all;
  for (std::size_t i = 0; i < 2000; ++i) {
    const std::size_t f = (i / 7) % 50;
    const std::string prefix = "/d" + std::to_string(f) + "/";
    const std::string name = "f" + std::to_string(i);
    const std::uint64_t size = (i * 37) % 23;
    const std::optional<std::uint64_t> modified = i % 3 == 0 ? std::nullopt : std::optional<std::uint64_t>(i);
    push_bucket(temp, folder(f), prefix, name, size, modified);
    all.push_back({name, prefix + name, size, modified});
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const QuickWinFile& a, const QuickWinFile& b) { return a.size > b.size; });
  all.resize(kQuickWinFilesListed);
  const std::vector<state::BucketFile> listed = temp.list.files();

  WalkOutput out;
  out.root.children.emplace();
  out.acc = std::move(acc);
  const Assembled a = assemble(std::move(out));
  ASSERT_EQ(a.result.quick_wins.size(), 1u);
  const std::vector<QuickWinFile>& picked = a.result.quick_wins[0].files;
  ASSERT_EQ(picked.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(picked[i].name, all[i].name) << i;
    EXPECT_EQ(picked[i].path, all[i].path) << i;
    EXPECT_EQ(picked[i].size, all[i].size) << i;
    EXPECT_EQ(picked[i].modified, all[i].modified) << i;
  }
  EXPECT_EQ(a.bucket_map.at("tempCache").files(), listed);
}

}  // namespace
}  // namespace pellora::scan
