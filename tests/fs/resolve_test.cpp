#include "fs/resolve.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "actions/scratch.hpp"
#include "fs/identity.hpp"
#include "support/mount_namespace.hpp"
#include "support/test_mounts.hpp"

namespace pellora::fs {
namespace {

using testing::Scratch;

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kThisUser = 4321;  // stands for the user running the program

bool same_file(int fd, const std::string& path) {
  struct stat a {};
  struct stat b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int error_of(const std::expected<Located, int>& r) { return r ? 0 : r.error(); }

void link_owned_by(const std::string& target, const std::string& link, uid_t owner) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

TEST(Locate, FollowsOnlyTrustedLinksInFoldersAndNeverTheItem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links other owners";
  Scratch s;
  s.file("real/dir/file");
  s.file("real/dir/sub/deep");
  link_owned_by(s.path("real"), s.path("by-root"), 0);
  link_owned_by(s.path("real"), s.path("by-user"), kThisUser);
  link_owned_by(s.path("real"), s.path("by-other"), kOtherUser);
  link_owned_by("real/dir", s.path("relative"), 0);
  link_owned_by(s.path("by-root"), s.path("chain"), 0);
  link_owned_by(s.path("by-other"), s.path("chain-to-other"), 0);
  link_owned_by(s.path("loop-b"), s.path("loop-a"), 0);
  link_owned_by(s.path("loop-a"), s.path("loop-b"), 0);
  link_owned_by(s.path("real/dir/file"), s.path("real/dir/file-link"), kOtherUser);

  struct Case {
    std::string path;
    int error;           // 0: resolves
    std::string folder;  // the folder that must hold the item
    std::string name;
  } cases[] = {
      {s.path("real/dir/file"), 0, s.path("real/dir"), "file"},
      {s.path("by-root/dir/file"), 0, s.path("real/dir"), "file"},
      {s.path("by-user/dir/file"), 0, s.path("real/dir"), "file"},
      {s.path("by-other/dir/file"), ELOOP, "", ""},
      {s.path("chain/dir/file"), 0, s.path("real/dir"), "file"},
      {s.path("chain-to-other/dir/file"), ELOOP, "", ""},  // a trusted link to an untrusted one
      {s.path("relative/file"), 0, s.path("real/dir"), "file"},
      {s.path("loop-a/file"), ELOOP, "", ""},
      // The item itself is never followed, whoever owns it.
      {s.path("by-other"), 0, s.path(""), "by-other"},
      {s.path("real/dir/file-link"), 0, s.path("real/dir"), "file-link"},
      // ".." goes up from the folder reached, as the kernel's own lookup does:
      // "relative/.." is real, not the scratch folder.
      {s.path("relative/../dir/file"), 0, s.path("real/dir"), "file"},
      {s.path("real/dir/sub/../file"), 0, s.path("real/dir"), "file"},
      {s.path("real/dir/"), 0, s.path("real"), "dir"},
      {s.path("real//dir/./file"), 0, s.path("real/dir"), "file"},
      {s.path("real/dir/file/x"), ENOTDIR, "", ""},
      {s.path("real/missing/x"), ENOENT, "", ""},
      {s.path("real/dir/.."), EINVAL, "", ""},
      {s.path("real/dir/sub/."), EINVAL, "", ""},
      {"/", EINVAL, "", ""},
      {"//", EINVAL, "", ""},
      {"..", EINVAL, "", ""},
      {"", ENOENT, "", ""},
      {s.path("real/dir/file") + std::string("\0x", 2), EINVAL, "", ""},
  };
  ResolveOptions options;
  options.trusted_owner = kThisUser;
  for (const Case& c : cases) {
    const auto located = locate(c.path, options);
    if (c.error != 0) {
      ASSERT_FALSE(located) << c.path;
      EXPECT_EQ(located.error(), c.error) << c.path;
      continue;
    }
    ASSERT_TRUE(located) << c.path << ": " << located.error();
    EXPECT_TRUE(same_file(located->folder.get(), c.folder)) << c.path;
    EXPECT_EQ(located->name, c.name) << c.path;
  }
}

TEST(Locate, RelativePathsStartAtTheWorkingFolder) {
  Scratch s;
  s.file("w/a/file");
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(s.path("w").c_str()), 0);
  const auto located = locate("a/file");
  const auto bare = locate("a");
  ASSERT_EQ(::chdir(before.c_str()), 0);
  ASSERT_TRUE(located);
  EXPECT_TRUE(same_file(located->folder.get(), s.path("w/a")));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(same_file(bare->folder.get(), s.path("w")));
}

TEST(Locate, ATextWithReplacementCharactersMustNameOneEntryOnly) {
  const std::string fffd = "\xEF\xBF\xBD";
  Scratch s;
  s.file("twins/a\xff");
  s.file("twins/a" + fffd);
  s.file("alone/a" + fffd);
  s.file("alone/a\xfe" + fffd);  // reads as "a" + two U+FFFD: another text
  s.file("dirs/d\xc3/f");         // a cut two-byte sequence also reads as U+FFFD
  s.file("dirs/d" + fffd + "/f");
  EXPECT_EQ(error_of(locate(s.path("twins/a" + fffd))), EILSEQ);
  EXPECT_EQ(error_of(locate(s.path("dirs/d" + fffd + "/f"))), EILSEQ);
  const auto alone = locate(s.path("alone/a" + fffd));
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->name, "a" + fffd);
  // Raw bytes name their entry exactly.
  EXPECT_TRUE(locate(s.path("twins/a\xff")));
}

TEST(Locate, PathsLongerThanPathMaxAndOverlongNames) {
  Scratch s;
  std::string rel = "c";
  s.folder("c");
  int fd = ::open(s.path("c").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 700; ++i) {  // 700 x "/level" is about 4,900 bytes
    ASSERT_EQ(::mkdirat(fd, "level", 0755), 0);
    const int next = ::openat(fd, "level", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    rel += "/level";
  }
  ::close(::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644));
  struct stat deepest {};
  ASSERT_EQ(::fstat(fd, &deepest), 0);
  ::close(fd);
  const std::string path = s.path(rel + "/leaf");
  ASSERT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));

  const auto located = locate(path);
  ASSERT_TRUE(located) << located.error();
  struct stat got {};
  ASSERT_EQ(::fstat(located->folder.get(), &got), 0);
  EXPECT_EQ(got.st_ino, deepest.st_ino);
  EXPECT_EQ(located->name, "leaf");
  EXPECT_EQ(error_of(locate(s.path(std::string(NAME_MAX + 1, 'n') + "/x"))), ENAMETOOLONG);
}

TEST(Locate, ABindMountInAFolderIsCrossedLikeAnyFolder) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  Scratch s;
  s.file("source/file");
  s.folder("mnt");
  const testing::BindMount mount(s.path("source"), s.path("mnt"));
  ASSERT_TRUE(mount.ok());
  const auto located = locate(s.path("mnt/file"));
  ASSERT_TRUE(located);
  EXPECT_TRUE(same_file(located->folder.get(), s.path("source")));
  const Fd through_mount(::open(s.path("mnt").c_str(), O_PATH | O_DIRECTORY));
  const Fd source(::open(s.path("source").c_str(), O_PATH | O_DIRECTORY));
  EXPECT_EQ(mount_key(located->folder.get()), mount_key(through_mount.get()));
  EXPECT_NE(mount_key(through_mount.get()), mount_key(source.get()));
}

}  // namespace
}  // namespace pellora::fs
