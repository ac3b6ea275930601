#include "json/utf8.hpp"

#include <cstdint>

namespace pellora::json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadInfo {
  int continuation_bytes;  // -1: not a valid lead byte
  unsigned char first_low;
  unsigned char first_high;
};

// The ranges of Table 3-7 (well-formed UTF-8 byte sequences): the second byte's
// range depends on the lead byte, every later one is 80..BF.
LeadInfo lead_info(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

// Length of the well-formed sequence at i, or 0 with `consumed` set to the
// length of the maximal invalid subpart (at least 1).
std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const LeadInfo info = lead_info(lead);
  if (info.continuation_bytes < 0) {
    consumed = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < info.continuation_bytes; ++k, ++j) {
    const unsigned char low = k == 0 ? info.first_low : 0x80;
    const unsigned char high = k == 0 ? info.first_high : 0xBF;
    if (j >= s.size()) {
      consumed = j - i;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < low || c > high) {
      consumed = j - i;
      return 0;
    }
  }
  consumed = j - i;
  return j - i;
}

}  // namespace

void append_text(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Runs of ASCII are copied in one go: almost every name is plain ASCII.
    std::size_t run = i;
    while (run < n && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    i = run;
    if (i >= n) break;
    std::size_t consumed = 0;
    if (well_formed_length(bytes, i, consumed) > 0) {
      out.append(bytes.data() + i, consumed);
    } else {
      out.append(kReplacement);
    }
    i += consumed;
  }
}

std::string to_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_text(out, bytes);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    if (well_formed_length(bytes, i, consumed) == 0) return false;
    i += consumed;
  }
  return true;
}

}  // namespace pellora::json
