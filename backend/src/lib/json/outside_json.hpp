// Reading JSON that comes from outside the program (the update feed, the drive
// API's answers): bounded in size and nesting before any value is built, and
// only a text that is one JSON value from its first byte to its last.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellora::json {

struct OutsideLimits {
  // Both the feed and the drive client keep at most 1 MiB of a body.
  std::size_t max_bytes = std::size_t{1} << 20;
  // Open objects and arrays around the deepest value. Nothing we read nests
  // beyond a handful; copying, printing and comparing values recurse once per
  // level, so a deeper text could overflow the stack of whoever uses it.
  std::size_t max_depth = 32;
  // A key met twice in one object: refused, or the last one kept.
  bool refuse_repeated_keys = false;
};

// The value that `text` holds whole (whitespace around it allowed), or nullopt:
// not JSON, longer or deeper than the limits, any byte after the value, or a
// NUL anywhere (the JSON reader would take it for the end of the text).
std::optional<nlohmann::json> parse_outside(std::string_view text, const OutsideLimits& limits = {});
// The same, keeping every object's keys in the text's order.
std::optional<nlohmann::ordered_json> parse_outside_ordered(std::string_view text, const OutsideLimits& limits = {});

}  // namespace pellora::json
