#include "fs/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pellora::fs {
namespace {

TEST(Fd, ClosesWhatItOwnsExactlyOnce) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    Fd read_end(fds[0]);
    Fd moved = std::move(read_end);
    EXPECT_EQ(read_end.get(), -1);
    EXPECT_EQ(moved.get(), fds[0]);
  }
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  Fd write_end(fds[1]);
  const int released = write_end.release();
  EXPECT_EQ(::fcntl(released, F_GETFD) >= 0, true);
  ::close(released);
}

}  // namespace
}  // namespace pellora::fs
