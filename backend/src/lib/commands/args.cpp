/*
 * Turns a command's JSON argument object into positional values and produces the rejection texts.
 * read_args walks the specs in order and looks each key up. read_one maps an absent optional value
 * to an empty variant and passes other values to the typed readers. The first failure stops the
 * walk.
 */
#include "commands/args.hpp"

#include <fmt/format.h>

namespace pellora::commands {
namespace {

// Describes what was found, in the wording the rejection texts use.
std::string describe(const nlohmann::json& v) {
  // Integers carry their value and strings their JSON-quoted form, e.g. a 5 sent as text is
  // described as string "5".
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case nlohmann::json::value_t::string: return fmt::format("string {}", v.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

std::expected<ArgValue, std::string> read_text(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return ArgValue{v.get<std::string>()};
}

std::expected<ArgValue, std::string> read_u64(const nlohmann::json& v) {
  // Unsigned values are taken as they are. A value stored as signed is accepted when it is zero or
  // more. For example, -1 gives "invalid value: integer `-1`, expected u64".
  if (v.is_number_unsigned()) return ArgValue{v.get<std::uint64_t>()};
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0) return ArgValue{static_cast<std::uint64_t>(n)};
    return std::unexpected(fmt::format("invalid value: {}, expected u64", describe(v)));
  }
  // A float such as 1.5 falls through to the invalid-type text.
  return std::unexpected(invalid_type(v, "u64"));
}

std::expected<ArgValue, std::string> read_text_list(const nlohmann::json& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> items;
  items.reserve(v.size());
  for (const auto& item : v) {
    // One non-string element rejects the whole list, and the message describes that element rather
    // than the array.
    if (!item.is_string()) return std::unexpected(invalid_type(item, "a string"));
    items.push_back(item.get<std::string>());
  }
  return ArgValue{std::move(items)};
}

std::expected<ArgValue, std::string> read_one(ArgType type, const nlohmann::json* v) {
  // A JSON null counts as absent, so optional types accept both a missing key and null, each
  // giving monostate.
  const bool absent = v == nullptr || v->is_null();
  switch (type) {
    case ArgType::OptionalText:
      return absent ? std::expected<ArgValue, std::string>{ArgValue{}} : read_text(*v);
    case ArgType::OptionalU64:
      return absent ? std::expected<ArgValue, std::string>{ArgValue{}} : read_u64(*v);
    // A missing required key is rejected by read_args first, so the pointer here is never null. An
    // explicit null yields "invalid type: null".
    case ArgType::Text: return read_text(*v);
    case ArgType::TextList: return read_text_list(*v);
    case ArgType::U64: return read_u64(*v);
  }
  return std::unexpected(std::string("unknown argument type"));
}

bool is_optional(ArgType type) { return type == ArgType::OptionalText || type == ArgType::OptionalU64; }

}  // namespace

// monostate, from an absent or null key, becomes nullopt; at() throws for a position past the row.
std::optional<std::string> Args::optional_text(std::size_t i) const {
  if (const auto* s = std::get_if<std::string>(&values_.at(i))) return *s;
  return std::nullopt;
}

std::optional<std::uint64_t> Args::optional_u64(std::size_t i) const {
  if (const auto* n = std::get_if<std::uint64_t>(&values_.at(i))) return *n;
  return std::nullopt;
}

std::expected<Args, std::string> read_args(std::string_view command, std::span<const ArgSpec> specs,
                                           const nlohmann::json& object) {
  std::vector<ArgValue> values;
  values.reserve(specs.size());
  for (const ArgSpec& spec : specs) {
    const nlohmann::json* found = nullptr;
    // A body that is not an object finds no keys, so it is accepted only when every argument is
    // optional.
    if (object.is_object()) {
      const auto it = object.find(spec.key);
      if (it != object.end()) found = &*it;
    }
    if (found == nullptr && !is_optional(spec.type)) {
      return std::unexpected(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                         spec.key, command, command, spec.key));
    }
    auto value = read_one(spec.type, found);
    if (!value) {
      return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", spec.key, command, value.error()));
    }
    values.push_back(std::move(*value));
  }
  return Args(std::move(values));
}

}  // namespace pellora::commands
