#include "json/outside_json.hpp"

#include <string>
#include <utility>
#include <vector>

namespace pellora::json {
namespace {

// Builds the value as the reader meets its parts. The reader itself keeps no
// call stack per level; the first container that would open beyond the limit
// stops it, so a deep text is given up before it becomes a deep value.
template <class Json>
class BoundedBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  BoundedBuilder(Json& root, const OutsideLimits& limits) : root_(root), limits_(limits) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Json& object = *open_.back();
    if (limits_.refuse_repeated_keys && object.contains(name)) return false;
    member_ = &object[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const typename Json::exception&) { return false; }

 private:
  // Puts a value where the text has it: the root, the next element of the
  // open array, or the member whose key came last.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(typename Json::value_t type) {
    if (open_.size() >= limits_.max_depth) return false;
    // Only the containers still open are held: a later sibling may move an
    // earlier one in its parent's storage, never an open one.
    open_.push_back(place(Json(type)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  const OutsideLimits& limits_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

template <class Json>
std::optional<Json> parse_bounded(std::string_view text, const OutsideLimits& limits) {
  // No NUL belongs in JSON text (inside strings it must be escaped), and the
  // reader would end the text at one, taking what follows for nothing.
  if (text.size() > limits.max_bytes || text.find('\0') != std::string_view::npos) return std::nullopt;
  Json value;
  BoundedBuilder<Json> builder(value, limits);
  if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<nlohmann::json> parse_outside(std::string_view text, const OutsideLimits& limits) {
  return parse_bounded<nlohmann::json>(text, limits);
}

std::optional<nlohmann::ordered_json> parse_outside_ordered(std::string_view text, const OutsideLimits& limits) {
  return parse_bounded<nlohmann::ordered_json>(text, limits);
}

}  // namespace pellora::json
