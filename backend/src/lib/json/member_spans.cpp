#include "json/member_spans.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pellora::json {
namespace {

// One past the quote that closes the string whose opening quote is at `open`;
// nullptr when the text ends first.
const char* skip_string(const char* open, const char* end) {
  const char* from = open + 1;
  for (;;) {
    const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
    if (quote == nullptr) return nullptr;
    // The quote is escaped when an odd run of backslashes stands before it.
    std::size_t backslashes = 0;
    for (const char* b = quote; b > open + 1 && b[-1] == '\\'; --b) ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

struct Open {
  std::uint32_t begin;
  char closer;
  bool member;               // the value of an object member
  std::size_t spans_before;  // spans found before it opened
};

}  // namespace

std::vector<MemberSpan> large_member_spans(std::string_view json, std::size_t min_size) {
  std::vector<MemberSpan> spans;
  if (json.size() > std::numeric_limits<std::uint32_t>::max()) return spans;
  std::vector<Open> open;
  const char* const base = json.data();
  const char* const end = base + json.size();
  // The last byte of the structure outside strings: a container right after a
  // ':' is a member's value.
  char last = 0;
  for (const char* p = base; p < end;) {
    const char c = *p;
    switch (c) {
      case '"':
        p = skip_string(p, end);
        if (p == nullptr) return {};
        last = '"';
        continue;
      case '{':
      case '[':
        open.push_back({static_cast<std::uint32_t>(p - base), c == '{' ? '}' : ']', last == ':', spans.size()});
        break;
      case '}':
      case ']': {
        if (open.empty() || open.back().closer != c) return {};
        const Open o = open.back();
        open.pop_back();
        const auto close = static_cast<std::uint32_t>(p - base + 1);
        if (o.member && close - o.begin >= min_size) {
          // Found when it closes, after the spans inside it; put back in
          // document order below.
          spans.push_back({o.begin, close, static_cast<std::uint32_t>(spans.size() - o.spans_before)});
        }
        break;
      }
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++p;
        continue;
      default:
        break;
    }
    last = c;
    ++p;
  }
  if (!open.empty()) return {};
  // Closing order lists inner spans first; by their start, an outer span
  // comes before everything inside it.
  std::ranges::sort(spans, {}, &MemberSpan::begin);
  return spans;
}

}  // namespace pellora::json
