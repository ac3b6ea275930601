/*
 * Parses an answer strictly and reads its records. Fields holds pointers into the parsed value, so
 * that value must outlive it. text, u64 and u32 give nullopt for an absent field or a value of the
 * wrong type.
 */
#include "client_core/records.hpp"

#include <limits>

#include "json/outside_json.hpp"

namespace plv::client_core::records {

using nlohmann::json;

std::optional<json> parse_strict(std::string_view body, bool refuse_repeated_keys) {
  // The JSON reader would skip a byte-order mark; the wire allows only whitespace.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  return pellora::json::parse_outside(body, {.refuse_repeated_keys = refuse_repeated_keys});
}

std::optional<Fields> Fields::of(const json& value, std::span<const std::string_view> names) {
  Fields f;
  // Every field starts absent, so a missing key or a shorter array leaves nulls: three names over
  // [1, 2] give 1, 2 and null.
  f.values_.assign(names.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (auto it = value.find(names[i]); it != value.end()) f.values_[i] = &*it;
    }
    return f;
  }
  if (value.is_array() && value.size() <= names.size()) {
    for (std::size_t i = 0; i < value.size(); ++i) f.values_[i] = &value[i];
    return f;
  }
  return std::nullopt;
}

std::optional<std::string> text(const json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::uint64_t> u64(const json* v) {
  // Only JSON integers: 1.0, 1e3 and negative numbers are refused.
  if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

std::optional<std::uint32_t> u32(const json* v) {
  const std::optional<std::uint64_t> wide = u64(v);
  // 4294967295 passes, but 4294967296 is refused rather than truncated.
  if (!wide || *wide > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*wide);
}

}  // namespace plv::client_core::records
