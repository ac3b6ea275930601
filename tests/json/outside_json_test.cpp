// Reading JSON from outside: what is refused (too deep, too long, bytes after
// the value, a NUL), and that what is accepted is the value the text holds.
#include "json/outside_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellora::json {
namespace {

using namespace std::string_literals;

std::string member_text(std::size_t i) { return "\"k" + std::to_string(i) + "\":" + std::to_string(i); }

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

// An object of `count` members "k0".."k<count-1>", numbered from `first`.
std::string members(std::size_t count, std::size_t first = 0) {
  std::string text;
  for (std::size_t i = first; i < first + count; ++i) text += (text.empty() ? "" : ",") + member_text(i);
  return text;
}

TEST(OutsideJson, ManyKeysKeepTheirOrderAndARepeatedKeyItsFirstPlace) {
  // Objects small and large, a repeated key early and late, the same keys in
  // sibling and nested objects (each object knows only its own keys).
  const std::string many = members(40);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a few keys", "{" + members(5) + "}"},
      {"many keys", "{" + many + "}"},
      {"a repeat among a few", "{" + members(5) + R"(,"k2":"again"})"},
      {"a repeat of the first of many", "{" + many + R"(,"k0":"again","k40":1})"},
      {"a repeat of the last of many", "{" + many + R"(,"k39":{"k39":[]}})"},
      {"a repeat met while the object grows", "{" + members(15) + R"(,"k3":1,)" + members(20, 15) + R"(,"k3":2})"},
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
  EXPECT_FALSE(parse_outside_ordered("{" + many + R"(,"k0":1})", strict));
  EXPECT_FALSE(parse_outside_ordered("{" + many + R"(,"k39":1})", strict));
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
