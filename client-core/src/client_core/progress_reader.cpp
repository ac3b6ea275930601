/*
 * Feeds an HTTP body from one span of a file by positioned reads, counting the bytes sent and
 * reporting the running total after each read; rewind only resets the count.
 */
#include "client_core/progress_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plv::client_core {

ProgressReader::ProgressReader(int fd, std::uint64_t offset, std::uint64_t bytes_total, ProgressCallback on_progress)
    : fd_(fd), offset_(offset), bytes_total_(bytes_total), on_progress_(std::move(on_progress)) {}

std::expected<std::size_t, int> ProgressReader::read(char* buf, std::size_t size) {
  const std::uint64_t left = bytes_total_ - bytes_sent_;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  // Once the whole span has been sent this returns 0, which marks the end of the body.
  if (want == 0) return 0;
  ssize_t n = 0;
  do {
    // pread never moves the descriptor's own offset, so the position comes only from bytes_sent_,
    // and rewind needs nothing else.
    n = ::pread(fd_, buf, want, static_cast<off_t>(offset_ + bytes_sent_));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(errno);
  if (n == 0) return std::unexpected(EIO);  // the file is shorter than announced
  bytes_sent_ += static_cast<std::uint64_t>(n);
  if (on_progress_) on_progress_(bytes_sent_, bytes_total_);
  return static_cast<std::size_t>(n);
}

bool ProgressReader::rewind() {
  bytes_sent_ = 0;
  return true;
}

}  // namespace plv::client_core
