#include "shell/handover_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pellora::shell {
namespace {

void append_u32(std::string& out, std::uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

}  // namespace

std::string handover_head(std::span<const json::MemberSpan> spans) {
  std::string head;
  head.reserve(4 + 12 * spans.size());
  append_u32(head, static_cast<std::uint32_t>(spans.size()));
  for (const json::MemberSpan& s : spans) {
    append_u32(head, s.begin);
    append_u32(head, s.end);
    append_u32(head, s.nested);
  }
  return head;
}

std::expected<HandoverFile, std::string> write_handover_file(std::string_view reply_json) {
  const std::string head = handover_head(json::large_member_spans(reply_json, handover_min_member));
  fs::Fd fd(::memfd_create("pellora-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return std::unexpected(std::string(std::strerror(errno)));
  // Written through the kernel, not through a mapping of ours: the reply's
  // pages are then never touched here a second time.
  for (const std::string_view part : {std::string_view(head), reply_json}) {
    if (const int error = fs::write_all(fd.get(), part); error != 0) {
      return std::unexpected(std::string(std::strerror(error)));
    }
  }
  // The reader maps the file: it must not shrink under it (a read past the end
  // kills the reader) nor change once handed over.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  return HandoverFile{std::move(fd), head.size() + reply_json.size()};
}

}  // namespace pellora::shell
