// BLAKE3 file digests against values from the reference tool (b3sum), and the
// recorded-size check of whole-file digests.
#include "dupes/digest.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "dupes/search_root.hpp"
#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

using testing::TempTree;

// (i * 7 + 3) mod 251 for i = 0.. ; not a multiple of any read size used here.
std::string known_pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + 3) % 251);
  return out;
}

constexpr const char* kEmpty = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
constexpr const char* kAbc = "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85";
constexpr const char* kPattern2500000 = "b3efa5d5a523da27e554370c33efef1da7d05d33282c638894373699bd0ac0bc";
constexpr const char* kPattern65536 = "4a7ea915f9acdfe81603507a3b80b049960acd32f548f466f744ae238cf30d36";

std::string hex(const HashResult& r) { return r ? to_hex(*r) : "<failed>"; }

HashResult whole(const std::string& path, std::uint64_t recorded, std::span<std::byte> buffer) {
  const fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return hash_file(fd.get(), recorded, buffer);
}

HashResult prefix(const std::string& path, std::uint64_t limit, std::span<std::byte> buffer) {
  const fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return hash_file_prefix(fd.get(), limit, buffer);
}

TEST(Digest, WholeFilesMatchTheReferenceDigestsWithAnyBufferSize) {
  TempTree tree;
  const std::string empty = tree.file("empty", "");
  const std::string abc = tree.file("abc", "abc");
  const std::string big = tree.file("big", known_pattern(2'500'000));
  // Small buffers force many reads and odd chunk boundaries; 1 MiB is the real one.
  for (const std::size_t buffer_size : {std::size_t{1}, std::size_t{1000}, std::size_t{65'537}, std::size_t{1} << 20}) {
    SCOPED_TRACE(buffer_size);
    std::vector<std::byte> buffer(buffer_size);
    EXPECT_EQ(hex(whole(empty, 0, buffer)), kEmpty);
    EXPECT_EQ(hex(whole(abc, 3, buffer)), kAbc);
    if (buffer_size >= 1000) {
      EXPECT_EQ(hex(whole(big, 2'500'000, buffer)), kPattern2500000);
    }
  }
}

TEST(Digest, PrefixCoversAtMostTheLimit) {
  TempTree tree;
  const std::string big = tree.file("big", known_pattern(2'500'000));
  const std::string abc = tree.file("abc", "abc");
  std::vector<std::byte> buffer(65'537);
  EXPECT_EQ(hex(prefix(big, 65'536, buffer)), kPattern65536);
  // A file that ends before the limit is digested over what it has.
  EXPECT_EQ(hex(prefix(abc, 65'536, buffer)), kAbc);
  EXPECT_EQ(hex(prefix(abc, 0, buffer)), kEmpty);
}

TEST(Digest, WholeFileFailsWhenItsLengthIsNotTheRecordedOne) {
  TempTree tree;
  const std::string abc = tree.file("abc", "abc");
  const std::string empty = tree.file("empty", "");
  const std::string big = tree.file("big", known_pattern(200'000));
  std::vector<std::byte> buffer(65'537);
  struct Case {
    std::string path;
    std::uint64_t recorded;
  } cases[] = {
      {abc, 2},             // grew by one byte since it was recorded
      {abc, 4},             // shrank
      {abc, 0},             // was empty
      {empty, 1},           // is empty now
      {big, 199'999},       // grew, past one buffer
      {big, 200'001},
      {big, 65'536},        // a small-file digest must not stop at the recorded length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.recorded));
    const HashResult r = whole(c.path, c.recorded, buffer);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), HashFailure::SizeChanged);
  }
}

TEST(SearchRoot, OnlyRegularFilesBelowItAreOpened) {
  TempTree tree;
  const std::string real = tree.file("real", "abc");
  std::filesystem::create_symlink(real, tree.path("link"));
  ::mkfifo(tree.path("pipe").c_str(), 0644);
  tree.folder("dir");
  tree.file("sub/inner", "abc");
  std::filesystem::create_directory_symlink(tree.path("sub"), tree.path("sub-link"));
  const SearchRoot root(tree.root());
  const auto candidate = [&](const std::string& path) {
    DupCandidate c;
    c.path = path;
    return c;
  };
  // A path swapped for one of these after collection: a link is no copy of its
  // target, and a pipe without a writer must not hang the search.
  for (const char* name : {"missing", "link", "pipe", "dir", "sub-link/inner"}) {
    EXPECT_FALSE(root.open_file(candidate(tree.path(name)))) << name;
  }
  EXPECT_FALSE(root.open_file(candidate("/etc/hostname")));  // not below the root
  EXPECT_TRUE(root.open_file(candidate(real)));
  EXPECT_TRUE(root.open_file(candidate(tree.path("sub/inner"))));
  // A root whose path is not text names nothing below it.
  tree.file("bad\xff/x", "abc");
  const SearchRoot bad(tree.path("bad\xff"));
  EXPECT_FALSE(bad.open_file(candidate(tree.path("bad\xff/x"))));
}

}  // namespace
}  // namespace pellora::dupes
