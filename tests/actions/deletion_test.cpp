/*
 * Checks the deletion actions on real files made in scratch folders. delete_permanent and
 * remove_path are tested on trees, links, dot names, deep chains, mounts and folders swapped
 * mid-removal; delete_to_trash is tested with a recording FakeTrash; clear_bucket is tested
 * against a BucketFiles map. Each result counts deletions and lists the failed paths in input
 * order, and exists_no_follow checks what remains without following links. RemoveOptions hooks let
 * a test rename or relink a folder just before it is opened, and a small max_open_folders budget
 * forces folders to be closed and reopened. Some tests fork to lower the descriptor limit or act
 * as user 65534, and some need their own mount namespace.
 */
#include "actions/deletion.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "actions/as_nobody.hpp"
#include "actions/fakes.hpp"
#include "actions/scratch.hpp"
#include "actions/swapped_folder.hpp"
#include "support/bucket_list_of.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"

namespace pellora::actions {
namespace {

using testing::exists_no_follow;
using testing::FakeTrash;
using testing::Scratch;

TEST(DeletePermanent, RemovesFilesFoldersAndReportsEachFailure) {
  Scratch s;
  const std::string file = s.file("a.txt");
  const std::string tree = s.folder("tree");
  s.file("tree/x/y/z.bin");
  s.file("tree/.hidden");
  s.folder("tree/empty");
  const std::string missing = s.path("missing");

  // Worked case: file is deleted, missing fails, tree/ with its trailing slash is deleted, file a
  // second time fails because it is gone, and the empty text fails. That gives 2 deleted and 3
  // failed, in input order.
  const std::vector<std::string> paths{file, missing, tree + "/", file, ""};
  const DeleteResult r = delete_permanent(paths);
  EXPECT_EQ(r.deleted, 2u);
  EXPECT_EQ(r.failed, (std::vector<std::string>{missing, file, ""}));
  EXPECT_FALSE(exists_no_follow(file));
  EXPECT_FALSE(exists_no_follow(tree));
  // An empty list gives a default result: zero deleted, nothing failed.
  EXPECT_EQ(delete_permanent({}), DeleteResult{});
}

// The link, and a tree holding links to a folder, to a file and to nothing, are removed as links.
// keep.txt survives, so nothing was followed. The link followed by "/" is reported as failed.
TEST(DeletePermanent, LinksAreRemovedAsLinksAndNeverFollowed) {
  Scratch s;
  const std::string outside = s.folder("outside");
  const std::string kept = s.file("outside/keep.txt");
  const std::string link = s.path("link-to-outside");
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  // A tree holding links to the outside folder and to a file there.
  const std::string tree = s.folder("tree");
  ASSERT_EQ(::symlink(outside.c_str(), s.path("tree/dir-link").c_str()), 0);
  ASSERT_EQ(::symlink(kept.c_str(), s.path("tree/file-link").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", s.path("tree/dangling").c_str()), 0);

  const std::vector<std::string> paths{link, tree, link + "/"};
  const DeleteResult r = delete_permanent(paths);
  EXPECT_EQ(r.deleted, 2u);
  EXPECT_EQ(r.failed, std::vector<std::string>{link + "/"});
  EXPECT_FALSE(exists_no_follow(link));
  EXPECT_FALSE(exists_no_follow(tree));
  EXPECT_TRUE(exists_no_follow(kept));
}

TEST(DeletePermanent, RootAndDotNamesAreRefused) {
  // Root, a doubled slash, and any text ending in "." or ".." are refused outright.
  for (const std::string p : {"/", "//", ".", "..", "/tmp/.", "/tmp/.."}) {
    EXPECT_FALSE(remove_path(p)) << p;
  }
  Scratch s;
  s.file("d/f");
  // "d/." does not stand for d: it is refused and d/f stays.
  EXPECT_FALSE(remove_path(s.path("d/.")));
  EXPECT_TRUE(exists_no_follow(s.path("d/f")));
}

TEST(DeletePermanent, FolderSwappedForALinkBeforeItIsOpened) {
  Scratch s;
  const std::string kept = s.file("outside/keep.txt");
  const std::string tree = s.folder("tree");
  s.file("tree/sub/inner.txt");
  s.file("tree/other.txt");
  RemoveOptions options;
  // Just before sub is opened, it is moved away and a link to outside takes its name. The removal
  // still succeeds, outside is untouched, and the moved folder keeps inner.txt.
  options.before_open_folder = [&](std::string_view name) {
    if (name != "sub") return;
    std::filesystem::rename(s.path("tree/sub"), s.path("moved-sub"));
    std::filesystem::create_directory_symlink(s.path("outside"), s.path("tree/sub"));
  };
  ASSERT_TRUE(remove_path(tree, options));
  EXPECT_FALSE(exists_no_follow(tree));
  EXPECT_TRUE(exists_no_follow(kept));
  EXPECT_TRUE(exists_no_follow(s.path("moved-sub/inner.txt")));
}

TEST(DeletePermanent, FolderMovedAwayMidwayStopsTheRemoval) {
  Scratch s;
  const std::string kept = s.file("outside/keep.txt");
  s.file("tree/a/b/c/deep.txt");
  s.file("tree/a/b/sibling.txt");
  RemoveOptions options;
  options.max_open_folders = 1;  // "a" and "b" are closed while "c" is worked on
  // Once a has been moved away and replaced by a link, reopening the chain cannot reach the same
  // folders. remove_path returns false, and both outside and the link are left alone.
  options.before_open_folder = [&](std::string_view name) {
    if (name != "c") return;
    std::filesystem::rename(s.path("tree/a"), s.path("moved-a"));
    std::filesystem::create_directory_symlink(s.path("outside"), s.path("tree/a"));
  };
  EXPECT_FALSE(remove_path(s.path("tree"), options));
  EXPECT_TRUE(exists_no_follow(kept));
  EXPECT_TRUE(exists_no_follow(s.path("tree/a")));  // the link, left alone
}

// There are 4 branches, each with 4 leaf chains. Budgets of 1 to 3 folders each run on a fresh
// copy, so closed folders must be reopened to finish.
TEST(DeletePermanent, FewOpenFoldersStillRemoveBranchedTrees) {
  Scratch s;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) s.file("tree/" + std::to_string(i) + "/a/b/" + std::to_string(j) + "/c/f.txt");
  }
  for (std::size_t budget : {1u, 2u, 3u}) {
    Scratch copy;
    std::filesystem::copy(s.path("tree"), copy.path("tree"), std::filesystem::copy_options::recursive);
    RemoveOptions options;
    options.max_open_folders = budget;
    EXPECT_TRUE(remove_path(copy.path("tree"), options)) << budget;
    EXPECT_FALSE(exists_no_follow(copy.path("tree"))) << budget;
  }
}

// Builds a chain of `depth` folders without ever naming a long path.
void make_chain(const std::string& top, int depth) {
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Each step opens the new folder and closes its parent, so only one descriptor is held at a
  // time.
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  // The leaf file is created at the deepest level, and its descriptor is closed at once.
  const int f = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
  ::close(f);
  ::close(fd);
}

TEST(DeletePermanent, DeepTreeWithFewDescriptorsAndLongPaths) {
  Scratch s;
  const std::string top = s.path("deep");
  make_chain(top, 3000);  // about 6000 bytes of path: beyond PATH_MAX
  // The child alone lowers its limit to 48 descriptors, far fewer than the 3000 levels. It exits
  // with 0 on success, 1 if the deletion failed, and 2 if the limit could not be set.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit low{48, 48};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    const std::vector<std::string> paths{top};
    ::_exit(delete_permanent(paths).deleted == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(exists_no_follow(top));
}

TEST(DeletePermanent, UnremovableEntryStopsThatItemOnly) {
  Scratch s;
  s.file("tree/a.txt");
  s.file("tree/locked/inner.txt");
  s.file("tree/z/z.txt");
  const std::string other = s.file("other.txt");
  // The iterator yields the tree's contents but not the tree itself, which is why the tree is
  // changed on its own below.
  for (const auto& e : std::filesystem::recursive_directory_iterator(s.path("tree"))) {
    ASSERT_EQ(::chown(e.path().c_str(), testing::kNobody, testing::kNobody), 0);
  }
  ASSERT_EQ(::chown(s.path("tree").c_str(), testing::kNobody, testing::kNobody), 0);
  ASSERT_EQ(::chown(other.c_str(), testing::kNobody, testing::kNobody), 0);
  // Owned by the user but read-only: its entries cannot be unlinked.
  ASSERT_EQ(::chmod(s.path("tree/locked").c_str(), 0555), 0);
  // The scratch folder itself must let the user remove other.txt.
  ASSERT_EQ(::chown(s.path().c_str(), testing::kNobody, testing::kNobody), 0);

  const std::string tree = s.path("tree");
  // As user 65534, other.txt is deleted while the tree fails as one whole item. The child exits
  // with 0 only if exactly that happened.
  const int code = testing::run_as_nobody([&] {
    const std::vector<std::string> paths{tree, other};
    const DeleteResult r = delete_permanent(paths);
    return r.deleted == 1 && r.failed == std::vector<std::string>{tree} ? 0 : 1;
  });
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(exists_no_follow(s.path("tree/locked/inner.txt")));
  EXPECT_TRUE(exists_no_follow(tree));
  EXPECT_FALSE(exists_no_follow(other));
}

TEST(DeletePermanent, ALinkOfAnotherUserInAParentFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  Scratch s;
  const testing::SwappedForeignFolder tree(s);
  tree.swap();
  const std::vector<std::string> paths{tree.x + "/thesis.txt", tree.x + "/secret.txt"};
  const DeleteResult r = delete_permanent(paths);
  EXPECT_EQ(r.deleted, 0u);
  EXPECT_EQ(r.failed, paths);
  EXPECT_TRUE(exists_no_follow(tree.documents + "/thesis.txt"));
  EXPECT_TRUE(exists_no_follow(tree.documents + "/secret.txt"));
}

TEST(DeletePermanent, LinksOfRootOrOfTheUserInParentFoldersAreFollowed) {
  Scratch s;
  const std::string file = s.file("usr/home/u/file.txt");
  ASSERT_EQ(::symlink(s.path("usr/home").c_str(), s.path("home").c_str()), 0);
  ASSERT_EQ(::symlink("../usr/home/u", s.path("usr/u-again").c_str()), 0);  // relative, through ".."
  // The first path goes through the link home and the second through a relative link with "..".
  // Both name the same file, so the second finds it gone.
  const std::vector<std::string> paths{s.path("home/u/file.txt"), s.path("usr/u-again/file.txt")};
  const DeleteResult r = delete_permanent(paths);
  EXPECT_EQ(r.deleted, 1u);
  EXPECT_EQ(r.failed, std::vector<std::string>{s.path("usr/u-again/file.txt")});  // already gone
  EXPECT_FALSE(exists_no_follow(file));
}

TEST(DeletePermanent, AFolderMountedInsideIsLeftWholeAndTheItemFails) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  Scratch s;
  const std::string kept = s.file("elsewhere/keep/me.txt", "kept");
  s.file("tree/a.txt");
  s.folder("tree/data");
  s.file("tree/z/z.txt");
  // elsewhere is bind-mounted onto tree/data. The tree fails as a whole, and the mounted content
  // stays reachable both through elsewhere and through tree/data.
  const testing::BindMount mount(s.path("elsewhere"), s.path("tree/data"));
  ASSERT_TRUE(mount.ok());
  const std::vector<std::string> paths{s.path("tree")};
  EXPECT_EQ(delete_permanent(paths).failed, paths);
  EXPECT_TRUE(exists_no_follow(kept));
  EXPECT_TRUE(exists_no_follow(s.path("tree/data/keep/me.txt")));
}

TEST(DeletePermanent, ATextThatMayStandForOtherBytesIsRefused) {
  // Names that are not UTF-8 reach the page with U+FFFD in their place, so a
  // text holding U+FFFD names no file for sure while such a twin exists.
  const std::string fffd = "\xEF\xBF\xBD";
  // d holds a twin file pair, p a twin folder pair, and only a single name with U+FFFD. The texts
  // naming the d and p entries are refused, while only's file has no twin and is deleted.
  Scratch s;
  s.file("d/a\xff", "invalid");
  s.file("d/a" + fffd, "literal");
  s.file("p\xff/f", "invalid");
  s.file("p" + fffd + "/f", "literal");
  s.file("only/b" + fffd, "alone");
  const std::vector<std::string> paths{s.path("d/a" + fffd), s.path("p" + fffd + "/f"), s.path("only/b" + fffd)};
  const DeleteResult r = delete_permanent(paths);
  EXPECT_EQ(r.deleted, 1u);
  EXPECT_EQ(r.failed, (std::vector<std::string>{paths[0], paths[1]}));
  for (const char* rel : {"d/a\xff", "p\xff/f"}) EXPECT_TRUE(exists_no_follow(s.path(rel))) << rel;
  EXPECT_TRUE(exists_no_follow(s.path("d/a" + fffd)));
  EXPECT_TRUE(exists_no_follow(s.path("p" + fffd + "/f")));
  EXPECT_FALSE(exists_no_follow(s.path("only/b" + fffd)));
}

// Every path is handed over in order, even the repeated /a and the text holding U+FFFD. 3 of the 5
// count as deleted, and a null trash fails every path.
TEST(DeleteToTrash, OneRequestPerPathInOrder) {
  FakeTrash trash;
  trash.refused = {"/b", "/a\xEF\xBF\xBDz"};
  const std::vector<std::string> paths{"/a", "/b", "/a", "/a\xEF\xBF\xBDz", "/c"};
  const DeleteResult r = delete_to_trash(paths, &trash);
  EXPECT_EQ(r.deleted, 3u);
  EXPECT_EQ(r.failed, (std::vector<std::string>{"/b", "/a\xEF\xBF\xBDz"}));
  EXPECT_EQ(trash.moved, paths);
  EXPECT_EQ(delete_to_trash({}, &trash), DeleteResult{});
  EXPECT_EQ(delete_to_trash(paths, nullptr).failed, paths);
}

TEST(DeleteToTrash, TheEntryReachedIsHandedOverNotThePathText) {
  Scratch s;
  s.file("real/dir/file");
  ASSERT_EQ(::symlink(s.path("real").c_str(), s.path("through").c_str()), 0);
  FakeTrash trash;
  // The path through the link and "dir/.." resolves to real/dir/file, which is what the trash
  // receives. The path ending in ".." and the empty text fail without reaching the trash.
  const std::vector<std::string> paths{s.path("through/dir/../dir/file"), s.path("real/dir/x/.."), ""};
  const DeleteResult r = delete_to_trash(paths, &trash);
  EXPECT_EQ(r.deleted, 1u);
  EXPECT_EQ(r.failed, (std::vector<std::string>{paths[1], paths[2]}));
  EXPECT_EQ(trash.moved, std::vector<std::string>{s.path("real/dir/file")});
}

// record and has_key take the map's mutex, just as the code under test does.
class ClearBucketTest : public ::testing::Test {
 protected:
  void record(const std::string& key, std::vector<state::BucketFile> files) {
    std::lock_guard lock(buckets_.mutex);
    buckets_.map[key] = pellora::testing::bucket_list_of(files);
  }
  bool has_key(const std::string& key) {
    std::lock_guard lock(buckets_.mutex);
    return buckets_.map.contains(key);
  }

  Scratch s_;
  FakeTrash trash_;
  state::BucketFiles buckets_;
};

TEST_F(ClearBucketTest, VanishedFilesCountNowhere) {
  const std::string a = s_.file("a", "aaaa");
  const std::string c = s_.file("c");
  ASSERT_EQ(::symlink(s_.path("gone-target").c_str(), s_.path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink(c.c_str(), s_.path("good-link").c_str()), 0);
  // Worked case: a (10) and good-link (80) are moved, giving 2 removed and 90 bytes. The recorded
  // sizes are used, not a's 4 bytes on disk. The missing file and the dangling link count nowhere.
  record("tempCache", {{a, 10}, {s_.path("b-gone"), 20}, {s_.path("dangling"), 40}, {s_.path("good-link"), 80}});
  record("downloads", {{c, 1}});

  const ClearResult r = clear_bucket("tempCache", buckets_, &trash_);
  EXPECT_EQ(r, (ClearResult{2, 90, 0}));
  EXPECT_EQ(trash_.moved, (std::vector<std::string>{a, s_.path("good-link")}));  // the link itself
  EXPECT_FALSE(has_key("tempCache"));
  EXPECT_TRUE(has_key("downloads"));
}

TEST_F(ClearBucketTest, EveryFileIsTriedAndTheKeyStaysAfterAFailure) {
  const std::string a = s_.file("a");
  const std::string b = s_.file("b");
  const std::string c = s_.file("c");
  const std::vector<state::BucketFile> files{{a, 1}, {b, 2}, {c, 4}};
  record("oldLarge", files);
  trash_.refused = {b};

  // b is refused. a and c give 2 removed and 1 + 4 = 5 bytes, with 1 failed, and the stored list
  // is kept unchanged, including the two moved files.
  EXPECT_EQ(clear_bucket("oldLarge", buckets_, &trash_), (ClearResult{2, 5, 1}));
  EXPECT_EQ(trash_.moved, (std::vector<std::string>{a, b, c}));  // one attempt each
  std::lock_guard lock(buckets_.mutex);
  EXPECT_EQ(buckets_.map.at("oldLarge").files(), files);  // kept whole, unchanged
}

// With no file left, the zero result comes back, the key is dropped, and the trash is never
// called.
TEST_F(ClearBucketTest, NoFileLeftRemovesTheKeyWithoutAsking) {
  record("downloads", {{s_.path("gone1"), 5}, {s_.path("gone2"), 6}});
  EXPECT_EQ(clear_bucket("downloads", buckets_, &trash_), ClearResult{});
  EXPECT_FALSE(has_key("downloads"));
  EXPECT_TRUE(trash_.moved.empty());
}

// An unknown key gives zeros and leaves the other keys alone.
TEST_F(ClearBucketTest, AbsentKeyLeavesTheMapUnchanged) {
  record("downloads", {{s_.file("d"), 5}});
  EXPECT_EQ(clear_bucket("devCaches", buckets_, &trash_), ClearResult{});
  EXPECT_TRUE(has_key("downloads"));
  EXPECT_TRUE(trash_.moved.empty());
}

// The first call drops the key, so the second finds nothing and moves nothing.
TEST_F(ClearBucketTest, SecondCallAfterSuccessRepliesZeros) {
  record("largeMedia", {{s_.file("m", "mm"), 7}});
  EXPECT_EQ(clear_bucket("largeMedia", buckets_, &trash_), (ClearResult{1, 7, 0}));
  EXPECT_EQ(clear_bucket("largeMedia", buckets_, &trash_), ClearResult{});
  EXPECT_EQ(trash_.moved.size(), 1u);
}

// The map is replaced while the trash works. The result counts the old list (1 removed, 3 bytes),
// tempCache is then gone even though it was replaced, and downloads stays.
TEST_F(ClearBucketTest, ScanCompletingBetweenTheTwoLocks) {
  const std::string a = s_.file("a");
  record("tempCache", {{a, 3}});
  // The map is free while the Trash works: a scan replaces it meanwhile.
  trash_.during_move = [&] {
    // try_to_lock turns a held mutex into a failed assertion instead of a deadlock.
    std::unique_lock lock(buckets_.mutex, std::try_to_lock);
    ASSERT_TRUE(lock.owns_lock());
    buckets_.map = {{"tempCache", pellora::testing::bucket_list_of({{s_.path("new"), 9}})},
                    {"downloads", pellora::testing::bucket_list_of({{s_.path("dl"), 1}})}};
  };
  EXPECT_EQ(clear_bucket("tempCache", buckets_, &trash_), (ClearResult{1, 3, 0}));
  EXPECT_FALSE(has_key("tempCache"));
  EXPECT_TRUE(has_key("downloads"));
}

}  // namespace
}  // namespace pellora::actions
