// A counting reader over one span of an open file: the whole file for a
// single-shot upload, one part for a multipart one. It reads straight into the
// HTTP client's buffer, so no part is ever held in memory whole.
#pragma once

#include <cstdint>
#include <functional>

#include "client_core/http_agent.hpp"

namespace plv::client_core {

using ProgressCallback = std::function<void(std::uint64_t bytes_sent, std::uint64_t bytes_total)>;

class ProgressReader : public BodySource {
 public:
  // Reads bytes [offset, offset + bytes_total) of fd, which the caller keeps
  // open for the reader's lifetime.
  ProgressReader(int fd, std::uint64_t offset, std::uint64_t bytes_total, ProgressCallback on_progress);

  // A read error, or the file ending before bytes_total, is a failure: what
  // was announced as the body's length can no longer be sent.
  std::expected<std::size_t, int> read(char* buf, std::size_t size) override;
  bool rewind() override;

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t bytes_total_;
  std::uint64_t bytes_sent_ = 0;
  ProgressCallback on_progress_;
};

}  // namespace plv::client_core
