// Where a JSON text's large member values lie, so that a reader can parse the
// text one level at a time and leave what it does not need yet as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pellora::json {

struct MemberSpan {
  std::uint32_t begin = 0;   // the '{' or '['
  std::uint32_t end = 0;     // one past its matching '}' or ']'
  std::uint32_t nested = 0;  // spans inside this one; they follow it in the list
  bool operator==(const MemberSpan&) const = default;
};

// Every object or array that is the value of an object member and spans at
// least `min_size` bytes, in document order (an outer span before the spans
// inside it). Array elements and the text's own top value are never listed.
// Empty when the text is not well-formed JSON structure (unbalanced brackets,
// an unterminated string) or too long for 32-bit offsets: the reader then
// parses it whole.
std::vector<MemberSpan> large_member_spans(std::string_view json, std::size_t min_size);

}  // namespace pellora::json
