// The file collection on real trees: order, skipped folder names, links, hard
// links, unreadable folders, deep trees and stopping from another thread.
#include "dupes/collect.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

std::vector<DupCandidate> collect(const std::string& root) {
  state::CancelFlag cancel{false};
  std::vector<DupCandidate> out;
  collect_files(root, cancel, out);
  return out;
}

std::vector<std::string> paths_of(const std::vector<DupCandidate>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

TEST(CollectFiles, OrderIsTheRecursiveListingOrder) {
  TempTree tree;
  // Enough entries per folder that the listing order is not creation order.
  for (int d = 0; d < 6; ++d) {
    for (int f = 0; f < 12; ++f) {
      tree.file("d" + std::to_string(d) + "/f" + std::to_string(f), std::string(static_cast<std::size_t>(f), 'x'));
      tree.file("d" + std::to_string(d) + "/sub/g" + std::to_string(f), "y");
    }
    tree.file("top" + std::to_string(d), "z");
  }
  // An independent depth-first walk (pre-order, listing order) as the reference.
  std::vector<std::string> expected;
  for (auto it = fs::recursive_directory_iterator(tree.root()); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) expected.push_back(it->path().string());
  }
  const auto got = collect(tree.root());
  EXPECT_EQ(paths_of(got), expected);
  for (const auto& f : got) {
    EXPECT_EQ(f.name(), fs::path(f.path).filename().string());
    EXPECT_EQ(f.size, fs::file_size(f.path));
  }
}

TEST(CollectFiles, SkipsListedFolderNamesInAnyAsciiCaseBelowTheRoot) {
  struct Case {
    const char* folder;
    bool skipped;
  } cases[] = {
      {"Library", true},
      {"LIBRARY", true},
      {"library", true},
      {"node_modules", true},
      {"Node_Modules", true},
      {".GIT", true},
      {"$Recycle.Bin", true},
      {"Program Files (x86)", true},
      {"System Volume Information", true},
      {"$WINDOWS.~BS", true},
      {"Libraries", false},
      {"my library", false},
      {"library ", false},
      {".git2", false},
      {"Program Files (x86) ", false},
      // Only ASCII letters are folded: a non-ASCII look-alike is not the name.
      {"L\xc4\xb1" "brary", false},  // dotless i
      {"\xc4\xb0" "ibrary", false},  // I with dot above
  };
  TempTree tree;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    tree.file("case" + std::to_string(i) + "/" + cases[i].folder + "/inner/file", "x");
  }
  const auto got = paths_of(collect(tree.root()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].folder);
    const std::string p = tree.path("case" + std::to_string(i) + "/" + cases[i].folder + "/inner/file");
    EXPECT_EQ(std::ranges::count(got, p), cases[i].skipped ? 0 : 1);
  }
}

TEST(CollectFiles, TheRootItselfIsNeverSkippedByName) {
  TempTree tree;
  tree.file(".git/objects/a", "1");
  tree.file(".git/inner/.git/b", "2");
  tree.file("Library/c", "3");
  EXPECT_EQ(paths_of(collect(tree.path(".git"))), std::vector<std::string>{tree.path(".git/objects/a")});
  EXPECT_EQ(paths_of(collect(tree.path("Library"))), std::vector<std::string>{tree.path("Library/c")});
  // A trailing slash on the root does not double the separator.
  EXPECT_EQ(paths_of(collect(tree.path("Library") + "/")), std::vector<std::string>{tree.path("Library/c")});
}

TEST(CollectFiles, LinksBelowTheRootAreNotFollowedButALinkedRootIs) {
  TempTree tree;
  const std::string real = tree.file("data/real", "content");
  tree.file("data/sub/inner", "content");
  tree.folder("search");
  fs::create_symlink(real, tree.path("search/link-to-file"));
  fs::create_symlink(tree.path("data/sub"), tree.path("search/link-to-folder"));
  fs::create_symlink(tree.path("nowhere"), tree.path("search/dangling"));
  ::mkfifo(tree.path("search/pipe").c_str(), 0644);
  const std::string own = tree.file("search/own", "x");
  EXPECT_EQ(paths_of(collect(tree.root() + "/search")), std::vector<std::string>{own});

  fs::create_symlink(tree.path("data"), tree.path("root-link"));
  auto through = paths_of(collect(tree.path("root-link")));
  std::ranges::sort(through);
  EXPECT_EQ(through, (std::vector<std::string>{tree.path("root-link/real"), tree.path("root-link/sub/inner")}));
}

TEST(CollectFiles, HardLinksAreSeparateCandidates) {
  TempTree tree;
  const std::string a = tree.file("a", "same inode");
  fs::create_hard_link(a, tree.path("b"));
  auto got = paths_of(collect(tree.root()));
  std::ranges::sort(got);
  EXPECT_EQ(got, (std::vector<std::string>{a, tree.path("b")}));
}

TEST(CollectFiles, PathsThatAreNotUtf8AreLeftOut) {
  // Their text would stand for other bytes as well ("a\xff" and a file really
  // named "a\u{FFFD}" read alike), so no reply could name them exactly.
  TempTree tree;
  tree.file("bad\xff" "dir/file", "x");
  tree.file("good/file\xfe", "x");
  tree.file("good/caf\xc3\xa9 \xef\xbf\xbd", "x");
  const auto got = collect(tree.root());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, tree.root() + "/good/caf\xc3\xa9 \xef\xbf\xbd");
  EXPECT_EQ(got[0].name(), "caf\xc3\xa9 \xef\xbf\xbd");
  EXPECT_TRUE(collect(tree.path("bad\xff" "dir")).empty());
}

TEST(CollectFiles, AnUnreadableFolderContributesNothing) {
  TempTree tree;
  tree.file("open/a", "1");
  tree.file("closed/b", "2");
  tree.file("closed/deeper/c", "3");
  tree.file("z", "4");
  ::chmod(tree.path("closed").c_str(), 0);
  const std::string root = tree.root();
  const int status = testing::run_unprivileged([&] {
    auto got = paths_of(collect(root));
    std::ranges::sort(got);
    return got == std::vector<std::string>{root + "/open/a", root + "/z"} ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(CollectFiles, DeepTreesNeedNeitherDeepRecursionNorADescriptorPerLevel) {
  TempTree tree;
  // 400 levels, far more than the descriptors allowed below. Built relative
  // to each new level, so building costs no path lookups.
  int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    if (i % 100 == 0 || i == 399) ::close(::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  ::close(fd);
  const std::string root = tree.root();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A walk that kept each level's listing open would run out of these.
    const rlimit few{24, 24};
    ::setrlimit(RLIMIT_NOFILE, &few);
    std::_Exit(collect(root).size() == 5 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CollectFiles, AStopRequestEndsCollectionEarly) {
  TempTree tree;
  state::CancelFlag cancel{true};
  tree.file("a", "1");
  std::vector<DupCandidate> out;
  collect_files(tree.root(), cancel, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace pellora::dupes
