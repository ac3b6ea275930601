// Reading JSON from outside: what is refused (too deep, too long, bytes after
// the value, a NUL), and that what is accepted is the value the text holds.
#include "json/outside_json.hpp"

#include <gtest/gtest.h>

#include <string>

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
