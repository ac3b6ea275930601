// Names to MIME types, part arithmetic, and opening the file to upload in
// friendly and hostile trees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "actions/scratch.hpp"
#include "client_core/fs_util.hpp"
#include "client_core/transfer.hpp"

namespace plv::client_core {
namespace {

using pellora::testing::Scratch;

TEST(FsUtilTest, ExtensionAndMimeType) {
  struct Case {
    const char* name;
    const char* ext;
    const char* mime;
  };
  // The extension is taken from the last path part, ignoring a trailing '/' or '/.'. It is
  // lowercased for A-Z only and then mapped, and unknown ones such as gz give octet-stream. A dot
  // at the very start is not an extension, so .bashrc has none but ..bashrc has bashrc. A trailing
  // dot and a '..' part give none.
  const Case cases[] = {
      {"Report.PDF", "pdf", "application/pdf"},
      {"clip.M4V", "m4v", "video/mp4"},
      {"photo.jpg", "jpg", "image/jpeg"},
      {"photo.JPEG", "jpeg", "image/jpeg"},
      {"archive.tar.gz", "gz", "application/octet-stream"},
      {".bashrc", "", "application/octet-stream"},
      {"notes.", "", "application/octet-stream"},
      {"README", "", "application/octet-stream"},
      {"folder.d/readme.md", "md", "text/plain"},
      {"folder.d/readme", "", "application/octet-stream"},
      {"a/b.txt/", "txt", "text/plain"},
      {"a/b.csv/.", "csv", "text/csv"},
      {"a/b.txt/..", "", "application/octet-stream"},
      {"..bashrc", "bashrc", "application/octet-stream"},
      {"x.Xlsx", "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"Ünïcode.ÄBC", "Äbc", "application/octet-stream"},  // only A-Z are lowered
      {"", "", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ext_of(c.name), c.ext) << c.name;
    EXPECT_EQ(mime_for(c.name), c.mime) << c.name;
  }
}

TEST(PartsTest, PlansThatFitAndSpans) {
  struct Plan {
    std::uint64_t size;
    std::uint64_t part_size;
    std::uint32_t count;
    bool fits;
  };
  // A plan fits when (count − 1) × part_size < size ≤ count × part_size, with no wrap past 2^64.
  // For 25,000,000 in parts of 10,000,000, two parts reach only 20,000,000, and a fourth would
  // start at 30,000,000, past the end. So only 3 fits. An empty file fits only zero parts of size
  // zero.
  const Plan plans[] = {
      {25'000'000, 10'000'000, 3, true},
      {25'000'000, 10'000'000, 4, false},  // the fourth part would start past the end
      {25'000'000, 10'000'000, 2, false},
      {16'777'216, 0, 5, false},
      {16'777'216, 16'777'216, 0, false},
      {16'777'216, 16'777'216, 1, true},
      {16'777'216, 16'777'215, 1, false},  // one byte short
      {16'777'216, 16'777'215, 2, true},   // the last part is one byte
      {16'777'216, 8'388'608, 3, false},   // the third part starts at the end
      {20'000'000, 33'554'432, 1, true},   // one part longer than the file
      {20'000'000, 20'000'000, 4'294'967'295u, false},
      {20'000'000, 1, 4'294'967'295u, false},
      {0, 0, 0, true},
      {0, 10, 1, false},
      {UINT64_MAX, UINT64_MAX, 1, true},
      {UINT64_MAX, UINT64_MAX / 2 + 1, 2, true},
      {UINT64_MAX, UINT64_MAX, 2, false},              // the second part starts at the end
      {UINT64_MAX, UINT64_MAX, 3, false},              // the third offset would wrap
      {100, UINT64_MAX / 2 + 1, 2, false},             // the product passes 2^64
      {100, 1ULL << 33, 4'294'967'295u, false},        // offsets wrap long before the last part
  };
  for (const Plan& p : plans) {
    EXPECT_EQ(plan_fits(p.size, p.part_size, p.count), p.fits) << p.size << " " << p.part_size << " " << p.count;
  }
  // Part numbers start at 1. Part n starts at (n − 1) × part_size, and the last part is cut at the
  // end of the file: part 3 here starts at 20,000,000 with 5,000,000 bytes left.
  EXPECT_EQ(part_span(1, 10'000'000, 25'000'000).length, 10'000'000u);
  EXPECT_EQ(part_span(3, 10'000'000, 25'000'000).offset, 20'000'000u);
  EXPECT_EQ(part_span(3, 10'000'000, 25'000'000).length, 5'000'000u);
  // Part 2 starts at 2^63, so it holds UINT64_MAX − 2^63 = 2^63 − 1 bytes, which is UINT64_MAX /
  // 2.
  EXPECT_EQ(part_span(2, UINT64_MAX / 2 + 1, UINT64_MAX).length, UINT64_MAX / 2);
}

class OpenFileTest : public ::testing::Test {
 protected:
  // A new Scratch for each test, so every test starts from an empty folder that is removed
  // afterwards.
  Scratch scratch;
};

TEST_F(OpenFileTest, FriendlyPaths) {
  const std::string file = scratch.file("dir/data.bin", "12345");
  ASSERT_EQ(::symlink("data.bin", scratch.path("dir/rel-link").c_str()), 0);
  ASSERT_EQ(::symlink(file.c_str(), scratch.path("abs-link").c_str()), 0);
  ASSERT_EQ(::symlink("dir", scratch.path("dir-link").c_str()), 0);
  ASSERT_EQ(::symlink("abs-link", scratch.path("chain").c_str()), 0);
  // Relative, absolute and chained links, a link in the middle of the path, and '..' taken after a
  // link all reach the same 5-byte file. All these links belong to the test's own user.
  for (const std::string& p : {file, scratch.path("dir/rel-link"), scratch.path("abs-link"),
                               scratch.path("dir-link/data.bin"), scratch.path("chain"),
                               scratch.path("dir/../dir/./data.bin"), scratch.path("dir-link/../dir/data.bin")}) {
    auto opened = open_regular_file(p);
    ASSERT_TRUE(opened) << p;
    EXPECT_EQ(opened->size, 5u) << p;
  }
}

TEST_F(OpenFileTest, RefusedPaths) {
  scratch.file("dir/data.bin", "12345");
  ::mkfifo(scratch.path("fifo").c_str(), 0600);
  ASSERT_EQ(::symlink("loop", scratch.path("loop").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", scratch.path("zero").c_str()), 0);
  ASSERT_EQ(::symlink("missing", scratch.path("dangling").c_str()), 0);
  const std::string with_nul = scratch.path("dir/data.bin") + std::string("\0x", 2);
  // Anything that is not a readable regular file ends as Io. That covers a folder with or without
  // a slash, a file used as a folder, a FIFO, a link to itself, a link to a device, a dangling
  // link, an embedded NUL, the root, and the empty string.
  for (const std::string& p : {scratch.path("missing"), scratch.path("dir"), scratch.path("dir/"),
                               scratch.path("dir/data.bin/"), scratch.path("dir/data.bin/x"), scratch.path("fifo"),
                               scratch.path("loop"), scratch.path("zero"), scratch.path("dangling"), with_nul,
                               std::string("/"), std::string()}) {
    auto opened = open_regular_file(p);
    ASSERT_FALSE(opened) << p;
    EXPECT_EQ(opened.error(), XferError::Io) << p;
  }
}

TEST_F(OpenFileTest, LinksPlantedByAnotherUserAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string secret = scratch.file("private/secret", "my secret");
  scratch.folder("shared");
  ::chmod(scratch.path("shared").c_str(), 01777);
  // Another user plants a link where the user expects a file, and one in the
  // middle of the path.
  ASSERT_EQ(::symlink(secret.c_str(), scratch.path("shared/report.pdf").c_str()), 0);
  ASSERT_EQ(::symlink(scratch.path("private").c_str(), scratch.path("shared/folder").c_str()), 0);
  // lchown changes the owner of the link itself, not of its target, so only the links become uid
  // 65534's.
  ASSERT_EQ(::lchown(scratch.path("shared/report.pdf").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::lchown(scratch.path("shared/folder").c_str(), 65534, 65534), 0);
  EXPECT_EQ(open_regular_file(scratch.path("shared/report.pdf")).error(), XferError::Io);
  // A link owned by another user is refused both as the last part and in the middle of the path.
  EXPECT_EQ(open_regular_file(scratch.path("shared/folder/secret")).error(), XferError::Io);

  // The same links of the user's own are followed.
  ASSERT_EQ(::lchown(scratch.path("shared/report.pdf").c_str(), 0, 0), 0);
  // Once the link is root's, and so the running user's, the same path opens.
  EXPECT_TRUE(open_regular_file(scratch.path("shared/report.pdf")));
}

}  // namespace
}  // namespace plv::client_core
