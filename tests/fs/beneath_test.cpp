#include "fs/beneath.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "actions/scratch.hpp"

namespace pellora::fs {
namespace {

using testing::Scratch;

TEST(OpenBeneath, NoLinkIsFollowedAnywhereOnTheWay) {
  Scratch s;
  s.file("top/a/b/file", "content");
  s.file("outside/b/file", "outside");
  ASSERT_EQ(::symlink(s.path("outside").c_str(), s.path("top/link-dir").c_str()), 0);
  ASSERT_EQ(::symlink(s.path("top/a/b/file").c_str(), s.path("top/a/b/link-file").c_str()), 0);
  const Fd top(::open(s.path("top").c_str(), O_PATH | O_DIRECTORY));
  ASSERT_TRUE(top);

  struct Case {
    std::string rel;
    int flags;
    int error;
  } cases[] = {
      {"a/b/file", O_RDONLY, 0},
      {"a/b", O_RDONLY | O_DIRECTORY, 0},
      {"a/b/file", O_PATH, 0},
      {"link-dir/b/file", O_RDONLY, ELOOP},
      {"link-dir", O_RDONLY | O_DIRECTORY, ELOOP},
      {"a/b/link-file", O_RDONLY, ELOOP},
      {"a/b/link-file", O_PATH, ELOOP},
      {"a/missing/file", O_RDONLY, ENOENT},
      {"", O_RDONLY, ENOENT},
  };
  for (const Case& c : cases) {
    const auto fd = open_beneath(top.get(), c.rel, c.flags);
    EXPECT_EQ(fd ? 0 : fd.error(), c.error) << c.rel;
  }
}

TEST(OpenBeneath, RelativePathsBeyondPathMax) {
  Scratch s;
  s.folder("top");
  int fd = ::open(s.path("top").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string rel;
  for (int i = 0; i < 900; ++i) {  // about 6,300 bytes
    ASSERT_EQ(::mkdirat(fd, "folder", 0755), 0);
    const int next = ::openat(fd, "folder", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    rel += "folder/";
    if (i == 600) {
      ASSERT_EQ(::symlinkat(s.path("top").c_str(), fd, "swapped"), 0);
    }
  }
  ::close(::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644));
  ::close(fd);
  ASSERT_GT(rel.size(), static_cast<std::size_t>(PATH_MAX));

  const Fd top(::open(s.path("top").c_str(), O_PATH | O_DIRECTORY));
  EXPECT_TRUE(open_beneath(top.get(), rel + "leaf", O_RDONLY));
  // A link past the first piece is refused as well.
  std::string through_link = rel.substr(0, 601 * 7) + "swapped/" + rel;
  const auto refused = open_beneath(top.get(), through_link + "leaf", O_RDONLY);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ELOOP);
}

}  // namespace
}  // namespace pellora::fs
