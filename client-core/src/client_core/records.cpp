#include "client_core/records.hpp"

#include <limits>
#include <set>

namespace plv::client_core::records {

using nlohmann::json;

std::optional<json> parse_strict(std::string_view body) {
  // The JSON reader would skip a byte-order mark; the wire allows only whitespace.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::vector<std::set<std::string, std::less<>>> open_objects;
  bool repeated = false;
  const json::parser_callback_t note_keys = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default: break;
    }
    return true;
  };
  json value = json::parse(body.begin(), body.end(), note_keys, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

std::optional<Fields> Fields::of(const json& value, std::span<const std::string_view> names) {
  Fields f;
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
  if (!wide || *wide > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*wide);
}

}  // namespace plv::client_core::records
