/*
 * Checks the layout and sealing of the file write_handover_file produces. The file opens with a
 * 32-bit span count, then three 32-bit fields per span (begin, end, nested) at a 12-byte stride,
 * then the reply bytes unchanged. The first test reads the file back with pread and decodes each
 * field with memcpy in host byte order. The second test checks the seals, the refused resize and
 * write, and close-on-exec.
 */
#include "shell/handover_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace pellora::shell {
namespace {

std::string read_back(int fd, std::size_t size) {
  // Asks for one byte more than the expected size, so a file longer than size shows up as a length
  // mismatch instead of being cut silently.
  std::string bytes(size + 1, '\0');
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  EXPECT_GE(n, 0);
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  // memcpy avoids a misaligned 32-bit read at these 4-byte offsets.
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

TEST(HandoverFile, HoldsTheSpansThenTheReplyExactly) {
  // A reply with one large member (its children) holding a smaller large one.
  std::string inner = "[";
  for (int i = 0; i < 2000; ++i) inner += (i ? "," : "") + std::to_string(i);
  inner += "]";
  const std::string reply = R"({"root":{"name":"caf\u00e9 \"x\"","children":[{"children":)" + inner + "}]},\"n\":1}";
  auto file = write_handover_file(reply);
  ASSERT_TRUE(file.has_value()) << file.error();
  const std::string bytes = read_back(file->fd.get(), file->size);
  ASSERT_EQ(bytes.size(), file->size);

  const auto spans = json::large_member_spans(reply, handover_min_member);
  ASSERT_EQ(spans.size(), 3U);  // root, its children, the inner list
  ASSERT_EQ(u32_at(bytes, 0), spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(u32_at(bytes, 4 + 12 * i), spans[i].begin);
    EXPECT_EQ(u32_at(bytes, 8 + 12 * i), spans[i].end);
    EXPECT_EQ(u32_at(bytes, 12 + 12 * i), spans[i].nested);
  }
  // With the three spans here the JSON starts at 4 + 12 × 3 = 40 bytes.
  const std::size_t json_at = 4 + 12 * spans.size();
  EXPECT_EQ(bytes.substr(json_at), reply);
  EXPECT_EQ(handover_head(spans).size(), json_at);
}

TEST(HandoverFile, IsSealedAgainstEveryChangeOnceWritten) {
  auto file = write_handover_file(R"({"a":[1,2,3]})");
  ASSERT_TRUE(file.has_value()) << file.error();
  const int fd = file->fd.get();
  const int seals = ::fcntl(fd, F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL),
            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // Shrinking to one byte must fail under the shrink seal, and the pwrite below must fail under
  // the write seal.
  EXPECT_NE(::ftruncate(fd, 1), 0);
  EXPECT_LT(::pwrite(fd, "x", 1, 0), 0);
  // Not inherited by the children the application starts.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace pellora::shell
