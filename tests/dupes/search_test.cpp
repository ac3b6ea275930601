// The whole search on real trees: which files form groups, the reply order and
// the dupe-progress sequence, plus files that changed after collection.
#include "dupes/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "dupes/collect.hpp"
#include "dupes/grouping.hpp"
#include "dupes/size_groups.hpp"
#include "progress_log.hpp"
#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::ProgressLog;
using testing::TempTree;
using Pairs = std::vector<ProgressLog::Pair>;

// The digest the group of empty files must carry, compared as hex text with DupGroup::hash in
// GroupsCarryTheContentDigestAndKeepCollectionOrder.
constexpr const char* kEmptyDigest = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

// A group as the tests compare it: size, wasted and the paths relative to the root, sorted.
struct Expected {
  // The byte size shared by every member of the group.
  std::uint64_t size;
  // The wasted bytes the search reported for the group.
  std::uint64_t wasted;
  // Paths with the root and its slash removed, sorted so member order does not affect equality.
  std::vector<std::string> files;
  bool operator==(const Expected&) const = default;
};

// Lets gtest print an Expected when a comparison fails, e.g. "{size 14, wasted 14, a b}".
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  os << "{size " << e.size << ", wasted " << e.wasted << ",";
  for (const auto& f : e.files) os << " " << f;
  return os << "}";
}

// Turns search output into Expected values: with root "/tmp/x", "/tmp/x/sub/b" becomes "sub/b".
// Member order is sorted away, but the order of the groups is kept, so a mismatch there still
// fails.
std::vector<Expected> simplify(const TempTree& tree, const std::vector<DupGroup>& groups) {
  std::vector<Expected> out;
  for (const DupGroup& g : groups) {
    Expected e{g.size, g.wasted, {}};
    for (const DupFile& f : g.files) {
      e.files.push_back(f.path.substr(tree.root().size() + 1));
      // Each DupFile's name must equal the last component of its path.
      EXPECT_EQ(f.name, fs::path(f.path).filename().string());
    }
    std::ranges::sort(e.files);
    out.push_back(std::move(e));
  }
  return out;
}

struct SearchRun {
  std::vector<DupGroup> groups;
  Pairs events;
};

// Runs the whole search with a fresh, unset cancel flag and logs every progress pair. On failure
// it prints the error and returns no groups, so the caller's comparisons still run and fail.
SearchRun search(const TempTree& tree, std::uint64_t min_size) {
  state::CancelFlag cancel{false};
  ProgressLog log;
  auto result = search_duplicates(tree.root(), min_size, cancel, [&](auto d, auto t) { log.add(d, t); });
  EXPECT_TRUE(result.has_value()) << result.error();
  return {result.value_or(std::vector<DupGroup>{}), log.pairs()};
}

// One table row: the tree to build, the minimum size, the expected groups and the exact progress
// sequence.
struct Case {
  const char* what;
  std::function<void(const TempTree&)> build;
  std::uint64_t min_size;
  std::vector<Expected> groups;  // in reply order
  // Compared unsorted. The second number is how many files the search read whole, as the rows
  // show.
  Pairs events;
};

// Every row expects exactly two progress events, {0, n} then {n, n}. In the rows shown, n counts
// only the files read whole past their first 65,536 bytes. Two 65,537-byte twins give {0, 2}, {2,
// 2}; no such files still give {0, 0}, {0, 0}.
TEST(SearchDuplicates, EdgeCases) {
  const std::string k64 = pattern_bytes(65'536, 1);
  const std::string k64plus = pattern_bytes(65'537, 2);
  const Case cases[] = {
      {"empty folder", [](const TempTree&) {}, 0, {}, {{0, 0}, {0, 0}}},
      {"no two sizes alike",
       [](const TempTree& t) {
         t.file("a", "1");
         t.file("b", "22");
         t.file("c", "333");
       },
       0, {}, {{0, 0}, {0, 0}}},
      {"65,536 bytes: the prefix digest is the content digest",
       [&](const TempTree& t) {
         t.file("a", k64);
         t.file("sub/b", k64);
       },
       0, {{65'536, 65'536, {"a", "sub/b"}}}, {{0, 0}, {0, 0}}},
      {"65,537 bytes: read whole in the full pass",
       [&](const TempTree& t) {
         t.file("a", k64plus);
         t.file("b", k64plus);
       },
       0, {{65'537, 65'537, {"a", "b"}}}, {{0, 2}, {2, 2}}},
      {"equal first 64 KiB, different later: read whole, no group",
       [](const TempTree& t) {
         std::string a = pattern_bytes(200'000, 3);
         std::string b = a;
         // Flipping the low bit of the last byte leaves the first 199,999 bytes equal, so only the
         // whole read can tell the files apart.
         b[199'999] = static_cast<char>(b[199'999] ^ 1);
         t.file("a", a);
         t.file("b", b);
       },
       0, {}, {{0, 2}, {2, 2}}},
      {"same size, different first bytes: never read whole",
       [](const TempTree& t) {
         t.file("a", pattern_bytes(100'000, 4));
         t.file("b", pattern_bytes(100'000, 5));
       },
       0, {}, {{0, 0}, {0, 0}}},
      {"empty files with a minimum of 0",
       [](const TempTree& t) {
         t.file("e1", "");
         t.file("d/e2", "");
         t.file("e3", "");
       },
       0, {{0, 0, {"d/e2", "e1", "e3"}}}, {{0, 0}, {0, 0}}},
      {"empty files with a minimum of 1 do not take part",
       [](const TempTree& t) {
         t.file("e1", "");
         t.file("e2", "");
       },
       1, {}, {{0, 0}, {0, 0}}},
      {"the default minimum: 1,048,576 takes part, 1,048,575 does not",
       [](const TempTree& t) {
         t.file("at/a", pattern_bytes(1'048'576, 6));
         t.file("at/b", pattern_bytes(1'048'576, 6));
         t.file("below/a", pattern_bytes(1'048'575, 7));
         t.file("below/b", pattern_bytes(1'048'575, 7));
       },
       kDefaultMinSize, {{1'048'576, 1'048'576, {"at/a", "at/b"}}}, {{0, 2}, {2, 2}}},
      {"three identical 10 MiB files",
       [](const TempTree& t) {
         const std::string content = pattern_bytes(10'485'760, 8);
         t.file("x", content);
         t.file("y/x", content);
         t.file("z/y/x", content);
       },
       kDefaultMinSize, {{10'485'760, 20'971'520, {"x", "y/x", "z/y/x"}}}, {{0, 3}, {3, 3}}},
      {"hard links are two copies",
       [](const TempTree& t) {
         // "linked content" is 14 bytes. Both names of one inode are reported, with 14 wasted.
         fs::create_hard_link(t.file("a", "linked content"), t.path("b"));
       },
       0, {{14, 14, {"a", "b"}}}, {{0, 0}, {0, 0}}},
      {"a link to a file is not a copy",
       [](const TempTree& t) {
         // Symbolic links to files and folders are not followed, so "only once" and "elsewhere"
         // are each seen once.
         fs::create_symlink(t.file("a", "only once"), t.path("link"));
         t.file("d/real", "elsewhere");
         fs::create_directory_symlink(t.path("d"), t.path("dlink"));
       },
       0, {}, {{0, 0}, {0, 0}}},
      {"copies in skipped folders (any ASCII case) are not seen",
       [](const TempTree& t) {
         t.file("a", "hidden twin");
         t.file("Library/a", "hidden twin");
         t.file("x/NODE_MODULES/a", "hidden twin");
         t.file("x/.Git/a", "hidden twin");
         t.file("Libraries/a", "seen twin!!");
         t.file("b", "seen twin!!");
       },
       0, {{11, 11, {"Libraries/a", "b"}}}, {{0, 0}, {0, 0}}},
      {"sorted by wasted, largest first",
       [](const TempTree& t) {
         // Wasted: a 15 × 2 = 30, b 10 × 1 = 10, c 30 × 1 = 30. The a and c groups tie, so only
         // the sequence of wasted values is checked.
         for (const char* n : {"a1", "a2", "a3"}) t.file(n, std::string(15, 'a'));  // wasted 30
         for (const char* n : {"b1", "b2"}) t.file(n, std::string(10, 'b'));        // wasted 10
         for (const char* n : {"c1", "c2"}) t.file(n, std::string(30, 'c'));        // wasted 30
       },
       0, {}, {{0, 0}, {0, 0}}},  // order checked below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    c.build(tree);
    const SearchRun run = search(tree, c.min_size);
    EXPECT_EQ(run.events, c.events);
    // This row's groups are checked by their wasted values only, because the order within the tie
    // is not fixed.
    if (std::string_view(c.what).starts_with("sorted")) {
      std::vector<std::uint64_t> wasted;
      for (const auto& g : run.groups) wasted.push_back(g.wasted);
      EXPECT_EQ(wasted, (std::vector<std::uint64_t>{30, 30, 10}));
      continue;
    }
    EXPECT_EQ(simplify(tree, run.groups), c.groups);
  }
}

TEST(SearchDuplicates, GroupsCarryTheContentDigestAndKeepCollectionOrder) {
  TempTree tree;
  // Twenty files holding "abc", spread over d0 to d3 by i % 4.
  for (int i = 0; i < 20; ++i) tree.file("d" + std::to_string(i % 4) + "/f" + std::to_string(i), "abc");
  tree.file("e1", "");
  tree.file("e2", "");
  const SearchRun run = search(tree, 0);
  ASSERT_EQ(run.groups.size(), 2u);
  // The digest of the 3-byte content "abc".
  EXPECT_EQ(run.groups[0].hash, "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  EXPECT_EQ(run.groups[1].hash, kEmptyDigest);
  // Members in the order the collection met them.
  state::CancelFlag cancel{false};
  std::vector<DupCandidate> collected;
  collect_files(tree.root(), cancel, collected);
  std::vector<std::string> abc_order;
  for (const auto& c : collected) {
    // Only the "abc" files are 3 bytes long, so this keeps exactly the members of group 0, in
    // collection order.
    if (c.size == 3) abc_order.push_back(c.path);
  }
  std::vector<std::string> reply_order;
  for (const auto& f : run.groups[0].files) reply_order.push_back(f.path);
  EXPECT_EQ(reply_order, abc_order);
}

TEST(SearchDuplicates, AGroupLosesMembersThatCannotBeRead) {
  TempTree tree;
  const std::string big = pattern_bytes(100'000, 9);
  tree.file("three/a", big);
  tree.file("three/b", big);
  ::chmod(tree.file("three/c", big).c_str(), 0);
  const std::string small = pattern_bytes(5'000, 10);
  tree.file("two/a", small);
  ::chmod(tree.file("two/b", small).c_str(), 0);
  const std::string root = tree.root();
  // The child returns 1, 2 or 3 to tell which check failed; 0 means all passed.
  const int status = testing::run_unprivileged([&] {
    state::CancelFlag cancel{false};
    ProgressLog log;
    auto result = search_duplicates(root, 0, cancel, [&](auto d, auto t) { log.add(d, t); });
    if (!result || result->size() != 1) return 1;
    const DupGroup& g = (*result)[0];
    if (g.size != 100'000 || g.wasted != 100'000 || g.files.size() != 2) return 2;
    // The unreadable copy is dropped by the prefix pass, before the queue.
    if (log.pairs() != Pairs{{0, 2}, {2, 2}}) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Collection and size grouping as the search does them.
std::vector<DupCandidate> candidates_of(const TempTree& tree) {
  state::CancelFlag cancel{false};
  std::vector<DupCandidate> collected;
  collect_files(tree.root(), cancel, collected);
  // With minimum 0, this keeps only files whose size occurs more than once.
  return group_by_size(std::move(collected), 0);
}

void append(const std::string& path, std::string_view bytes) {
  // Opens in append mode, so existing bytes stay and the file grows.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(SearchDuplicates, ASmallFileThatGrewAfterCollectionIsNotCalledIdentical) {
  TempTree tree;
  const std::string content = pattern_bytes(1'000, 11);
  tree.file("a", content);
  const std::string b = tree.file("b", content);
  tree.file("c", content);
  auto candidates = candidates_of(tree);
  // All three share the recorded size of 1,000.
  ASSERT_EQ(candidates.size(), 3u);
  // b gains data the other two lack; digesting its recorded 1,000 bytes only
  // would call it identical and invite deleting that data.
  append(b, "only in b");
  state::CancelFlag cancel{false};
  // 1,000 bytes fit in the prefix, so the prefix pass settles this group and b is left out, as the
  // asserts below require.
  PrefixOutcome split = split_prefix_groups(prefix_pass(SearchRoot(tree.root()), std::move(candidates), cancel));
  ASSERT_EQ(split.complete.size(), 1u);
  std::vector<std::string> members;
  for (const auto& f : split.complete[0].files) members.push_back(f.path);
  std::ranges::sort(members);
  EXPECT_EQ(members, (std::vector<std::string>{tree.path("a"), tree.path("c")}));
  EXPECT_TRUE(split.full_queue.empty());
}

TEST(SearchDuplicates, ALargeFileThatGrewOrShrankAfterCollectionIsDroppedButCounted) {
  for (const bool grow : {true, false}) {
    SCOPED_TRACE(grow ? "grew" : "shrank");
    TempTree tree;
    const std::string content = pattern_bytes(300'000, 12);
    tree.file("a", content);
    const std::string b = tree.file("b", content);
    state::CancelFlag cancel{false};
    const SearchRoot root(tree.root());
    // 300,000 bytes exceed the prefix, so both files are queued for a whole read.
    PrefixOutcome split = split_prefix_groups(prefix_pass(root, candidates_of(tree), cancel));
    ASSERT_EQ(split.full_queue.size(), 2u);
    if (grow) {
      append(b, "tail");
    } else {
      // Shrinks b by one byte below its recorded size.
      fs::resize_file(b, 299'999);
    }
    std::uint64_t done = 0;
    // 50 is the first report, so count through the step instead.
    auto counting_step = [&](const SearchRoot& at, const DupCandidate& f, std::span<std::byte> buffer) {
      ++done;
      return full_digest(at, f, buffer);
    };
    // No progress callback is passed; the step wraps full_digest to count calls.
    auto full = full_pass(root, std::move(split.full_queue), cancel, nullptr, counting_step);
    // Both files are read, though b's result is then dropped.
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].file.path, tree.path("a"));
    // a alone cannot make a group.
    EXPECT_TRUE(final_groups(std::move(split.complete), std::move(full)).empty());
  }
}

TEST(SearchDuplicates, UnreadableFilesInTheFullPassStillCountAsDone) {
  TempTree tree;
  std::vector<DupCandidate> queue;
  for (int i = 0; i < 100; ++i) {
    DupCandidate c;
    c.size = 70'000;
    // Every open fails, yet the pass must still report progress.
    c.path = tree.path("missing" + std::to_string(i));  // never created
    c.name_start = tree.root().size() + 1;
    queue.push_back(std::move(c));
  }
  state::CancelFlag cancel{false};
  ProgressLog log;
  auto full = full_pass(SearchRoot(tree.root()), std::move(queue), cancel, [&](auto d, auto t) { log.add(d, t); });
  EXPECT_TRUE(full.empty());
  auto pairs = log.pairs();
  std::ranges::sort(pairs);
  // Reports at 50 and 100 arrive even though nothing was read. They are sorted first, since
  // workers may report out of order.
  EXPECT_EQ(pairs, (Pairs{{50, 100}, {100, 100}}));
}

TEST(SearchDuplicates, AStopSetBeforehandFailsWithCancelled) {
  TempTree tree;
  tree.file("a", "x");
  tree.file("b", "x");
  // The flag is already set when the search starts.
  state::CancelFlag cancel{true};
  ProgressLog log;
  auto result = search_duplicates(tree.root(), 0, cancel, [&](auto d, auto t) { log.add(d, t); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cancelled");
  // A cancelled search reports no progress at all, not even {0, 0}.
  EXPECT_TRUE(log.pairs().empty());
  EXPECT_TRUE(state::is_cancelled(cancel));  // the search never resets it
}

}  // namespace
}  // namespace pellora::dupes
