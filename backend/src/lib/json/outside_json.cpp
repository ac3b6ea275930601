#include "json/outside_json.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellora::json {
namespace {

// Where each key of one object of the ordered kind lies among its members.
// That object is a vector searched from its start for every key, which makes
// an object of n keys cost n² comparisons to build; a text from outside can be
// one such object. Small objects, the usual ones, are searched as they are;
// past kIndexFrom members the members' positions are kept sorted by their
// keys. Not a hash: the text's author could choose keys of one hash value,
// whereas no choice of keys makes a search tree cost more than log n
// comparisons per key.
using OrderedMembers = nlohmann::ordered_json::object_t::Container;

class MemberIndex {
 public:
  static constexpr std::size_t kIndexFrom = 16;

  // The member named `key`, or members.size() when there is none.
  std::size_t find(const OrderedMembers& members, const std::string& key) {
    if (members.size() < kIndexFrom) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key) return i;
      }
      return members.size();
    }
    if (!by_key_) {
      // The members vector stays where it is while its object is open.
      by_key_.emplace(KeyOrder{&members});
      for (std::size_t i = 0; i < members.size(); ++i) by_key_->insert(i);
    }
    const auto it = by_key_->find(std::string_view(key));
    return it == by_key_->end() ? members.size() : *it;
  }

  // Notes the member just appended at `at`.
  void added(std::size_t at) {
    if (by_key_) by_key_->insert(at);
  }

 private:
  // Positions compared by the keys of the members they name; the keys
  // themselves stay in the members, once.
  struct KeyOrder {
    using is_transparent = void;
    const OrderedMembers* members;
    std::string_view key(std::size_t at) const { return (*members)[at].first; }
    bool operator()(std::size_t a, std::size_t b) const { return key(a) < key(b); }
    bool operator()(std::size_t a, std::string_view b) const { return key(a) < b; }
    bool operator()(std::string_view a, std::size_t b) const { return a < key(b); }
  };
  std::optional<std::set<std::size_t, KeyOrder>> by_key_;
};

template <class Json>
inline constexpr bool kKeepsKeyOrder = std::is_same_v<Json, nlohmann::ordered_json>;

struct NoIndex {};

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

  // A key met again keeps its first place and takes the later value, as the
  // JSON library's own reader does.
  bool key(string_t& name) {
    Open& top = open_.back();
    if constexpr (kKeepsKeyOrder<Json>) {
      // The vector beneath the ordered object, appended to directly: its own
      // insertion would search it again.
      auto& members = static_cast<OrderedMembers&>(top.value->template get_ref<typename Json::object_t&>());
      const std::size_t at = top.index.find(members, name);
      if (at < members.size()) {
        if (limits_.refuse_repeated_keys) return false;
        member_ = &members[at].second;
        return true;
      }
      members.emplace_back(std::move(name), Json());
      top.index.added(members.size() - 1);
      member_ = &members.back().second;
    } else {
      if (limits_.refuse_repeated_keys && top.value->contains(name)) return false;
      member_ = &(*top.value)[name];
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const typename Json::exception&) { return false; }

 private:
  struct Open {
    Json* value;
    // Only the ordered kind needs an index: the other is a search tree already.
    std::conditional_t<kKeepsKeyOrder<Json>, MemberIndex, NoIndex> index{};
  };

  // Puts a value where the text has it: the root, the next element of the
  // open array, or the member whose key came last.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back().value;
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
    open_.push_back({place(Json(type))});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  const OutsideLimits& limits_;
  std::vector<Open> open_;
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
