// A large reply handed to the page as a sealed memory file instead of a string
// through the bridge: the page's web process maps it and reads only the parts
// it shows, so a reply of tens of megabytes is neither copied nor converted.
//
// The file holds, in host byte order (both ends run on this machine):
//   u32 span count | span count x (u32 begin, u32 end, u32 nested) | reply JSON
// where the spans are the reply's large member values (json/member_spans.hpp),
// with offsets into the JSON.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "fs/fd.hpp"
#include "json/member_spans.hpp"

namespace pellora::shell {

// Replies at least this long travel as a memory file; shorter ones as text.
inline constexpr std::size_t handover_min_reply = 64 * 1024;
// Member values at least this long are left for the page to read when used.
inline constexpr std::size_t handover_min_member = 4096;

// The bytes before the JSON: the span count and the spans.
std::string handover_head(std::span<const json::MemberSpan> spans);

struct HandoverFile {
  fs::Fd fd;
  std::size_t size = 0;  // head and JSON
};

// The memory file for one reply, sealed so that its size and contents can no
// longer change once the page maps it. The error is the system's description.
std::expected<HandoverFile, std::string> write_handover_file(std::string_view reply_json);

}  // namespace pellora::shell
