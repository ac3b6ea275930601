// The longest path text a scan or a duplicate search records. What lies
// deeper is still walked and counted, but never named: a record per entry of
// a path that long would make memory grow with the square of a tree's depth,
// and a path cut to fit would name another file.
#pragma once

#include <climits>
#include <cstddef>

namespace pellora::fs {

// PATH_MAX (4,096 bytes): the longest path the system opens in one call.
inline constexpr std::size_t kRecordedPathLimit = PATH_MAX;

// True when a path text of `text_size` bytes may be recorded.
constexpr bool path_fits(std::size_t text_size) { return text_size < kRecordedPathLimit; }

// After a prefix of `prefix_size` bytes, the names that keep a path within
// the limit are those shorter than this.
constexpr std::size_t room_after(std::size_t prefix_size) {
  return prefix_size < kRecordedPathLimit ? kRecordedPathLimit - prefix_size : 0;
}

}  // namespace pellora::fs
