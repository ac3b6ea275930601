// Strict reading of the storage API's answers. A record is one JSON value
// filling the whole body (whitespace around it allowed), either an object whose
// keys are matched exactly (unknown ones ignored, none repeated) or an array of
// its values in the record's field order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace plv::client_core::records {

// The body as one JSON value, or nullopt: not JSON, any byte after the value,
// nested deeper than any answer, or (unless allowed) a key repeated in any
// object.
std::optional<nlohmann::json> parse_strict(std::string_view body, bool refuse_repeated_keys = true);

// The values of one record, by field index; absent fields are null pointers.
class Fields {
 public:
  // Nullopt when `value` is neither an object nor an array of at most
  // `names.size()` values.
  static std::optional<Fields> of(const nlohmann::json& value, std::span<const std::string_view> names);
  const nlohmann::json* get(std::size_t i) const { return values_[i]; }

 private:
  std::vector<const nlohmann::json*> values_;
};

std::optional<std::string> text(const nlohmann::json* v);
std::optional<std::uint64_t> u64(const nlohmann::json* v);
std::optional<std::uint32_t> u32(const nlohmann::json* v);

// A JSON array read element by element; nullopt if it is not an array or any
// element does not read.
template <class T, class Read>
std::optional<std::vector<T>> list(const nlohmann::json* v, Read read) {
  if (v == nullptr || !v->is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(v->size());
  for (const nlohmann::json& element : *v) {
    std::optional<T> item = read(&element);
    if (!item) return std::nullopt;
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace plv::client_core::records
