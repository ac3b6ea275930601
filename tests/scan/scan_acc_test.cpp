// The fold of accumulators: however the walk is split into parts, merging the
// parts in walk order gives what one pass in walk order gives.
#include <gtest/gtest.h>

#include "scan/assemble.hpp"
#include "scan/merge_in_parts.hpp"
#include "scan/scan_acc.hpp"

namespace pellora::scan {
namespace {

// Inputs for one synthetic file, handed unchanged to the accumulator calls in add so that the
// single pass and every split see the same data.
struct FakeFile {
  std::uint64_t size;
  Category category;
  std::optional<ExtKey> ext;
  BucketSet buckets;
};

// Deterministic by construction: a fixed seed and a linear congruential step, so every call with
// the same n returns the same files. Each field comes from a different bit range of the state. The
// extension is absent when (seed >> 9) % 5 == 0, otherwise it is 1 to 40. Sizes are 0 to 63, so
// equal sizes are common, and the low seven bits pick the bucket set.
std::vector<FakeFile> fake_files(std::size_t n) {
  std::vector<FakeFile> files;
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < n; ++i) {
    // The uint32_t arithmetic wraps modulo 2^32, which is defined for unsigned types.
    seed = seed * 1'664'525u + 1'013'904'223u;
    const auto category = static_cast<Category>((seed >> 4) % kCategoryCount);
    const std::optional<ExtKey> ext = ((seed >> 9) % 5 == 0) ? std::nullopt : std::optional<ExtKey>((seed >> 12) % 40 + 1);
    files.push_back({(seed >> 16) % 64, category, ext, static_cast<BucketSet>((seed >> 20) & 0x7F)});
  }
  return files;
}

// Eight files per folder, so parts cut folders' groups at many places.
constexpr std::size_t kFilesPerFolder = 8;
// Each folder's identity passed to push_bucket is the address of one element, shared by
// kFilesPerFolder consecutive files. 5000 files use 625 of the 1000 slots, and .at throws past
// file 7999.
std::array<char, 1000> folder_ids;

// Depends only on f and i, so a file gets the same folder, path and folder identity whether it is
// added in the whole pass or inside any part.
void add(ScanAcc& acc, const FakeFile& f, std::size_t i) {
  count_file(acc, f.category, f.ext, age_of(100, 50), f.size);
  const std::string folder = "/p/" + std::to_string(i / kFilesPerFolder) + "/";
  const std::string path = folder + std::to_string(i);
  for (std::size_t b = 0; b < kBucketCount; ++b) {
    if (f.buckets & bucket_bit(static_cast<Bucket>(b))) {
      // One push for each bucket whose bit is set in f.buckets, with the folder string and
      // identity shared by the eight files of that folder.
      push_bucket(acc.buckets[b], &folder_ids.at(i / kFilesPerFolder), folder, std::to_string(i), f.size, 1);
    }
  }
  add_biggest(acc, {std::to_string(i), path, f.size, f.category});
  // Only every third file becomes a folder candidate, so parts contain differing numbers of them.
  if (i % 3 == 0) add_folder(acc, {"d", path, f.size, 1});
}

// Accumulators are compared through the JSON of the assembled result, with a root that has an
// empty child list, so any order difference in merged lists shows up as a text difference.
std::string assembled_json(ScanAcc acc) {
  WalkOutput out;
  out.root.children.emplace();
  out.acc = std::move(acc);
  return to_json(assemble(std::move(out)).result);
}

TEST(ScanAcc, MergingPartsInOrderEqualsOnePass) {
  const auto files = fake_files(5000);
  ScanAcc whole;
  for (std::size_t i = 0; i < files.size(); ++i) add(whole, files[i], i);
  const std::string expected = assembled_json(std::move(whole));

  // Each value of part splits the 5000 files differently. 7, 499 and 1200 do not divide 5000, so
  // the last part is short. 1 merges one file at a time.
  for (const std::size_t part : {1u, 7u, 499u, 1200u}) {
    ScanAcc merged = testing::merge_in_parts<ScanAcc>(
        files.size(), part, [&](ScanAcc& acc, std::size_t i) { add(acc, files[i], i); },
        [](ScanAcc& into, ScanAcc&& later) { merge_into(into, std::move(later)); });
    EXPECT_EQ(assembled_json(std::move(merged)), expected) << part;
  }
}

// LargeMedia is pushed before Downloads with the same 5 bytes, yet downloads comes first, so a tie
// follows bucket order and not push order. The 500 zero-byte tempCache files make no quick win and
// no bucket_map entry.
TEST(Assemble, EqualBucketsKeepBucketOrderAndEmptyFilesWinNothing) {
  ScanAcc acc;
  const int root = 0;
  push_bucket(acc.buckets[static_cast<std::size_t>(Bucket::LargeMedia)], &root, "/", "v", 5, std::nullopt);
  push_bucket(acc.buckets[static_cast<std::size_t>(Bucket::Downloads)], &root, "/", "d", 5, std::nullopt);
  for (int i = 0; i < 500; ++i) {
    push_bucket(acc.buckets[static_cast<std::size_t>(Bucket::TempCache)], &root, "/", "e", 0, 1);
  }
  WalkOutput out;
  out.root.children.emplace();
  out.acc = std::move(acc);
  const Assembled a = assemble(std::move(out));
  ASSERT_EQ(a.result.quick_wins.size(), 2u);
  EXPECT_EQ(a.result.quick_wins[0].key, "downloads");
  EXPECT_EQ(a.result.quick_wins[1].key, "largeMedia");
  EXPECT_FALSE(a.bucket_map.contains("tempCache"));
}

// Sizes are i % 100, so each size 0 to 99 occurs 30 times. The 50 kept are the thirty 99s (names
// 99, 199 up to 2999), then the first twenty 98s (98 up to 98 + 19 * 100 = 1998).
TEST(Assemble, BiggestKeepsTheFiftyLargestInWalkOrder) {
  ScanAcc acc;
  for (int i = 0; i < 3000; ++i) {
    add_biggest(acc, {std::to_string(i), "/" + std::to_string(i), static_cast<std::uint64_t>(i % 100), Category::Other});
  }
  WalkOutput out;
  out.root.children.emplace();
  out.acc = std::move(acc);
  const ScanResult r = assemble(std::move(out)).result;
  ASSERT_EQ(r.biggest.size(), 50u);
  // 30 files of each size: sizes 99 (30 files) then 98 (20 of its 30), each in walk order.
  EXPECT_EQ(r.biggest[0].name, "99");
  EXPECT_EQ(r.biggest[1].name, "199");
  EXPECT_EQ(r.biggest[29].name, "2999");
  EXPECT_EQ(r.biggest[30].name, "98");
  EXPECT_EQ(r.biggest[49].name, "1998");
}

}  // namespace
}  // namespace pellora::scan
