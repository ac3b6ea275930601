// Reading JSON from outside: what is refused (too deep, too long, bytes after
// the value, a NUL), and that what is accepted is the value the text holds.
#include "json/outside_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/many_keys.hpp"

namespace pellora::json {
namespace {

using namespace std::string_literals;

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  return text + std::string(depth, '}');
}

TEST(OutsideJson, RefusesWhatIsNotOneBoundedValueFillingTheWholeText) {
  const OutsideLimits limits;
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"arrays at the depth limit", nested_arrays(limits.max_depth), true},
      {"arrays one level deeper", nested_arrays(limits.max_depth + 1), false},
      {"objects at the depth limit", nested_objects(limits.max_depth), true},
      {"objects one level deeper", nested_objects(limits.max_depth + 1), false},
      {"a deep member after a normal one", R"({"version":"1.2.0","x":)" + nested_arrays(60'000) + "}", false},
      {"whitespace around", " \r\n\t{\"a\":[1,2]} \n", true},
      {"text after the value", R"({"a":1} x)", false},
      {"a second value", "{}{}", false},
      {"a NUL and garbage after the value", "{\"a\":1}\0garbage"s, false},
      {"a NUL alone after the value", "{}\0"s, false},
      {"a NUL before the value", "\0{}"s, false},
      {"a NUL inside a string", "[\"a\0b\"]"s, false},
      {"an escaped NUL inside a string", R"(["a\u0000b"])", true},
      {"invalid UTF-8 in a string", "[\"\xC3\"]", false},
      {"empty", "", false},
      {"not JSON", "<html>", false},
      {"a scalar", "42", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_outside(c.text).has_value(), c.accepted) << c.what;
    EXPECT_EQ(parse_outside_ordered(c.text).has_value(), c.accepted) << c.what;
  }
}

TEST(OutsideJson, TheSizeAndDepthLimitsAreTheCallersToSet) {
  const std::string text = R"({"a":[1,{"b":2}]})";  // 17 bytes, 3 levels
  EXPECT_TRUE(parse_outside(text, {.max_bytes = text.size()}));
  EXPECT_FALSE(parse_outside(text, {.max_bytes = text.size() - 1}));
  EXPECT_TRUE(parse_outside(text, {.max_depth = 3}));
  EXPECT_FALSE(parse_outside(text, {.max_depth = 2}));
}

TEST(OutsideJson, RepeatedKeysAreRefusedOnRequestAndOtherwiseTheLastWins) {
  const OutsideLimits strict{.refuse_repeated_keys = true};
  EXPECT_FALSE(parse_outside(R"({"a":1,"a":2})", strict));
  EXPECT_FALSE(parse_outside(R"([{"k":{"x":1,"y":2,"x":3}}])", strict));
  EXPECT_TRUE(parse_outside(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", strict));
  EXPECT_EQ(parse_outside(R"({"a":1,"a":2})"), nlohmann::json::parse(R"({"a":2})"));
  EXPECT_EQ(parse_outside_ordered(R"({"b":1,"a":2,"b":3})")->dump(), R"({"b":3,"a":2})");
}

// Members "key":position for keys[from, to), the keys escaped as JSON text.
std::string members_of(const std::vector<std::string>& keys, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    text += (text.empty() ? "" : ",") + nlohmann::json(keys[i]).dump() + ":" + std::to_string(i);
  }
  return text;
}

TEST(OutsideJson, ManyKeysKeepTheirOrderAndARepeatedKeyItsFirstPlace) {
  // Objects small and large, a repeated key early and late, the same keys in
  // sibling and nested objects (each object knows only its own keys); of
  // keys numbered in order, and of keys that all share one hash value.
  const std::vector<std::string> one_hash = testing::one_hash_keys(3000);
  const std::hash<std::string_view> hash;
  for (const std::string& key : one_hash) {
    ASSERT_EQ(hash(key), hash(one_hash.front())) << "the library's string hash is no longer the one these keys defeat";
  }
  std::vector<std::string> numbered;
  for (std::size_t i = 0; i < one_hash.size(); ++i) numbered.push_back("k" + std::to_string(i));

  for (const auto& [family, keys] : {std::pair{"numbered keys", numbered}, std::pair{"keys of one hash", one_hash}}) {
    SCOPED_TRACE(family);
    const std::size_t last = keys.size() - 1;
    const auto key = [&](std::size_t i) { return nlohmann::json(keys[i]).dump(); };
    const std::string many = members_of(keys, 0, last);
    const struct {
      const char* what;
      std::string text;
    } cases[] = {
        {"a few keys", "{" + members_of(keys, 0, 5) + "}"},
        {"many keys", "{" + many + "}"},
        {"a repeat among a few", "{" + members_of(keys, 0, 5) + "," + key(2) + R"(:"again"})"},
        {"a repeat of the first of many", "{" + many + "," + key(0) + R"(:"again",)" + key(last) + ":1}"},
        {"a repeat of the last of many", "{" + many + "," + key(last - 1) + ":{" + key(last - 1) + ":[]}}"},
        {"a repeat met while the object grows",
         "{" + members_of(keys, 0, 15) + "," + key(3) + ":1," + members_of(keys, 15, 35) + "," + key(3) + ":2}"},
        {"the same keys in siblings and below", R"({"a":{)" + many + R"(},"b":{)" + many + R"(,"c":{)" + many + "}}}"},
    };
    for (const auto& c : cases) {
      const auto read = parse_outside_ordered(c.text);
      ASSERT_TRUE(read.has_value()) << c.what;
      EXPECT_EQ(read->dump(), nlohmann::ordered_json::parse(c.text).dump()) << c.what;
      EXPECT_EQ(parse_outside(c.text), nlohmann::json::parse(c.text)) << c.what;
    }
    const OutsideLimits strict{.refuse_repeated_keys = true};
    EXPECT_TRUE(parse_outside_ordered(R"({"a":{)" + many + R"(},"b":{)" + many + "}}", strict));
    EXPECT_FALSE(parse_outside_ordered("{" + many + "," + key(0) + ":1}", strict));
    EXPECT_FALSE(parse_outside_ordered("{" + many + "," + key(last - 1) + ":1}", strict));
  }
}

TEST(OutsideJson, TheValueIsTheOneTheTextHolds) {
  for (const char* text : {
           R"({"version":"1.2.0","notes":null,"platforms":{"linux-x86_64":{"url":"https://x/y","signature":"c2ln"}}})",
           R"([[],{},[[1,-2,3.5e2],{"a":[true,false,null]}],"\u00e9\ud83d\ude00",{"z":{"y":{"x":[]}}},18446744073709551615])",
           R"({"b":[{"c":1},{"c":2,"d":[3,[4,[5]]]}],"a":{}})",
       }) {
    EXPECT_EQ(parse_outside(text), nlohmann::json::parse(text)) << text;
    // Key order kept: the text comes back as it was.
    EXPECT_EQ(parse_outside_ordered(text)->dump(), nlohmann::ordered_json::parse(text).dump()) << text;
  }
}

}  // namespace
}  // namespace pellora::json
