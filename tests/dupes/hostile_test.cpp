// The search on hostile trees: names that read alike, a folder reached twice,
// kernel file systems mounted inside, a file rewritten while it is read,
// paths beyond PATH_MAX. Never two
// different files called identical, never one path listed twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dupes/collect.hpp"
#include "dupes/passes.hpp"
#include "dupes/search.hpp"
#include "support/deep_folders.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"
#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

using testing::pattern_bytes;
using testing::TempTree;

std::vector<DupGroup> search(const std::string& root, std::uint64_t min_size = 0) {
  state::CancelFlag cancel{false};
  auto result = search_duplicates(root, min_size, cancel, nullptr);
  EXPECT_TRUE(result.has_value());
  return result.value_or(std::vector<DupGroup>{});
}

std::vector<std::string> paths_of(const DupGroup& group) {
  std::vector<std::string> out;
  for (const DupFile& f : group.files) out.push_back(f.path);
  std::ranges::sort(out);
  return out;
}

TEST(HostileTrees, ANameThatIsNotUtf8IsNotTakenForItsLookalike) {
  TempTree tree;
  const std::string fffd = "\xEF\xBF\xBD";
  // "a\xff" reads as "a" + U+FFFD, the name of the other file.
  tree.file("a\xff", pattern_bytes(70'000, 1));
  const std::string literal = tree.file("a" + fffd, pattern_bytes(70'000, 2));
  tree.file("d\xff/copy", pattern_bytes(70'000, 2));
  EXPECT_TRUE(search(tree.root()).empty());

  // With a true copy the group holds each path once.
  const std::string copy = tree.file("copy", pattern_bytes(70'000, 2));
  const auto groups = search(tree.root());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(paths_of(groups[0]), (std::vector<std::string>{literal, copy}));
}

TEST(HostileTrees, AFolderReachedTwiceIsSearchedOnce) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree tree;
  tree.file("data/only-copy.bin", pattern_bytes(100'000, 3));
  const std::string a = tree.file("data/linked", pattern_bytes(90'000, 4));
  std::filesystem::create_hard_link(a, tree.path("data/linked-again"));
  tree.folder("z/mnt");
  tree.folder("z/root-again");
  const testing::BindMount mount(tree.path("data"), tree.path("z/mnt"));
  const testing::BindMount root_again(tree.root(), tree.path("z/root-again"));
  ASSERT_TRUE(mount.ok() && root_again.ok());
  const auto groups = search(tree.root());
  // The hard links are separate entries and stay a group; the bind mount
  // holds no second copy of anything.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(paths_of(groups[0]), (std::vector<std::string>{a, tree.path("data/linked-again")}));
}

TEST(HostileTrees, KernelPseudoFileSystemsBelowTheRootAreNotSearched) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree tree;
  const std::string original = tree.file("real/a", pattern_bytes(70'000, 1));
  std::filesystem::create_directories(tree.path("proc"));
  std::filesystem::create_directories(tree.path("sys"));
  std::filesystem::create_directories(tree.path("dev"));
  std::filesystem::create_directories(tree.path("shm"));
  testing::BindMount proc("/proc", tree.path("proc"));
  testing::BindMount sys("/sys", tree.path("sys"));
  testing::FreshMount dev("devtmpfs", tree.path("dev"));
  testing::FreshMount shm("tmpfs", tree.path("shm"));
  ASSERT_TRUE(proc.ok() && sys.ok() && shm.ok());
  const std::string copy = tree.file("shm/copy", pattern_bytes(70'000, 1));

  state::CancelFlag cancel{false};
  std::vector<DupCandidate> collected;
  collect_files(tree.root(), cancel, collected);
  std::vector<std::string> paths;
  for (const DupCandidate& c : collected) paths.push_back(c.path);
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{tree.path("real/a"), tree.path("shm/copy")}));

  const auto groups = search(tree.root());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(paths_of(groups[0]), (std::vector<std::string>{original, copy}));
}

// A copy whose path reaches PATH_MAX is never reported (no reply could name
// it); copies whose paths fit are grouped as ever, also deep in the tree.
TEST(HostileTrees, CopiesPastPathMaxAreLeftOutAndThoseBelowItStillGrouped) {
  TempTree tree;
  const std::string content = pattern_bytes(80'000, 5);
  testing::FolderCursor at(tree.root());
  // Down to a folder with room for a short name, not for a long one.
  at.down_to(PATH_MAX - 1 - 20);
  const std::string deep_fits = at.file("fits", content);
  at.file(testing::long_name("past-", 40), content);
  at.down(testing::long_name("below-", 100));
  at.file("one", content);
  at.file("two", content);
  ASSERT_LT(deep_fits.size(), static_cast<std::size_t>(PATH_MAX));
  ASSERT_GE(at.path().size(), static_cast<std::size_t>(PATH_MAX));
  const std::string top = tree.file("top", content);

  state::CancelFlag cancel{false};
  std::vector<DupCandidate> collected;
  collect_files(tree.root(), cancel, collected);
  for (const DupCandidate& c : collected) EXPECT_LT(c.path.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(collected.size(), 2u);

  const auto groups = search(tree.root());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(paths_of(groups[0]), (std::vector<std::string>{deep_fits, top}));
  EXPECT_EQ(groups[0].wasted, 80'000u);

  // With every copy past the limit there is nothing to report.
  std::filesystem::remove(top);
  std::filesystem::remove(deep_fits);
  EXPECT_TRUE(search(tree.root()).empty());
}

TEST(HostileTrees, AFileRewrittenWhileItIsReadIsDropped) {
  TempTree tree;
  const std::string content = pattern_bytes(200'000, 6);
  const std::string a = tree.file("a", content);
  tree.file("b", content);
  const SearchRoot root(tree.root());
  std::vector<DupCandidate> queue(2);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    queue[i].size = content.size();
    queue[i].path = tree.path(i == 0 ? "a" : "b");
    queue[i].name_start = tree.root().size() + 1;
  }
  struct Case {
    const char* what;
    bool keep_mtime;  // put the old modification time back: only the change time tells
  } cases[] = {{"new content and time", false}, {"new content, old time", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.file("a", content);
    // Between a's digest and the second look at it, a is rewritten in place
    // with other bytes of the same length: its digest is of what it was.
    const auto rewrite_a = [&] {
      struct stat before {};
      ::stat(a.c_str(), &before);
      // Coarse file-system clocks tick every few milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::fstream out(a, std::ios::in | std::ios::out | std::ios::binary);
      out.write(pattern_bytes(200'000, 7).data(), 200'000);
      out.close();
      if (c.keep_mtime) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, a.c_str(), times, 0);
      }
    };
    const DigestStep step = [&](const SearchRoot& at, const DupCandidate& f, std::span<std::byte> buffer) {
      return digest_unchanged(at, f, [&](int fd) { return hash_file(fd, f.size, buffer); },
                              f.path == a ? std::function<void()>(rewrite_a) : std::function<void()>());
    };
    state::CancelFlag cancel{false};
    const auto full = full_pass(root, queue, cancel, nullptr, step);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].file.path, tree.path("b"));
  }
}

}  // namespace
}  // namespace pellora::dupes
