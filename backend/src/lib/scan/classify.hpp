// Classification of one regular file from its name, path text and time:
// category, extension key, age and the rule path the bucket tests read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/keys.hpp"

namespace pellora::scan {

// The category from the name's last extension, lower-cased with full Unicode
// case mapping before the 8-byte test.
Category category_of(std::string_view name);

// An extension key (1 to 8 ASCII letters and digits, lower case) packed into
// one integer, byte i of the key in bits 8i..8i+7: cheap to hash and compare.
using ExtKey = std::uint64_t;
std::optional<ExtKey> extension_key(std::string_view name);
std::string ext_key_text(ExtKey key);

inline constexpr std::uint64_t kDay = 86'400;
inline constexpr std::uint64_t kOldAge = 365 * kDay;

struct Age {
  std::optional<std::uint8_t> index;  // into kAgeKeys; none without a time
  bool old = false;
};

Age age_of(std::uint64_t now, std::optional<std::uint64_t> modified);

// Full Unicode lower-casing that never depends on the process locale (the
// root locale's rules); plain ASCII takes a fast path. Text must be UTF-8.
void append_lower(std::string& out, std::string_view text);
std::string to_lower(std::string_view text);

// Appends text lower-cased: the rule path of a path text, or one more
// component of it. Only "/" separates components: "\" is an ordinary byte of
// a name here, so "/var/tmp\x" is a file directly in /var, not one in
// /var/tmp, and is judged there.
void append_rule_text(std::string& out, std::string_view text);
std::string rule_path(std::string_view path_text);

}  // namespace pellora::scan
