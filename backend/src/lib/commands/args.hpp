// Reading a command's arguments from its JSON object, in the table's order,
// with the exact rejection texts the page may show.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellora::commands {

enum class ArgType {
  Text,          // a string
  TextList,      // an array of strings
  U64,           // a non-negative integer that fits 64 bits
  OptionalText,  // a string, null or left out
  OptionalU64,   // an unsigned integer, null or left out
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

using ArgValue = std::variant<std::monostate, std::string, std::vector<std::string>, std::uint64_t>;

// The arguments read for one call, by position in the command's row.
class Args {
 public:
  Args() = default;
  explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}

  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  const std::vector<std::string>& texts(std::size_t i) const {
    return std::get<std::vector<std::string>>(values_.at(i));
  }
  std::uint64_t u64(std::size_t i) const { return std::get<std::uint64_t>(values_.at(i)); }
  std::optional<std::string> optional_text(std::size_t i) const;
  std::optional<std::uint64_t> optional_u64(std::size_t i) const;

 private:
  std::vector<ArgValue> values_;
};

// Reads the arguments in order; the first missing or mistyped one gives the
// rejection text "invalid args `key` for command `name`: <problem>". Keys the
// command does not read are ignored.
std::expected<Args, std::string> read_args(std::string_view command, std::span<const ArgSpec> specs,
                                           const nlohmann::json& object);

}  // namespace pellora::commands
