#include "json/member_spans.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellora::json {
namespace {

// A span given by its exact text (unique in the document) and its nested count.
struct Expected {
  std::string text;
  std::uint32_t nested;
};

struct Case {
  const char* name;
  std::string json;
  std::size_t min_size;
  std::vector<Expected> spans;
};

std::vector<MemberSpan> at(const std::string& json, const std::vector<Expected>& expected) {
  std::vector<MemberSpan> out;
  for (const Expected& e : expected) {
    const auto begin = json.find(e.text);
    EXPECT_NE(begin, std::string::npos) << e.text;
    EXPECT_EQ(json.find(e.text, begin + 1), std::string::npos) << "not unique: " << e.text;
    out.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(begin + e.text.size()), e.nested});
  }
  return out;
}

TEST(LargeMemberSpans, FindsMemberValuesInDocumentOrderWithTheirNestedCounts) {
  const std::vector<Case> cases = {
      {"objects and arrays that are member values", R"({"a":[1,2,3],"b":{"c":[4]},"d":"x"})", 1,
       {{"[1,2,3]", 0}, {R"({"c":[4]})", 1}, {"[4]", 0}}},
      {"array elements are not listed, their members are", R"([{"a":[{"b":[5]},{"c":6}]}])", 1,
       {{R"([{"b":[5]},{"c":6}])", 1}, {"[5]", 0}}},
      {"the size limit is inclusive", R"({"a":[1,2],"b":[1,2,3]})", 7, {{"[1,2,3]", 0}}},
      {"small inner values are not counted", R"({"a":{"b":[1],"c":{"d":[2,3,4,5,6,7,8,9]}}})", 10,
       {{R"({"b":[1],"c":{"d":[2,3,4,5,6,7,8,9]}})", 2}, {R"({"d":[2,3,4,5,6,7,8,9]})", 1},
        {"[2,3,4,5,6,7,8,9]", 0}}},
      {"brackets, colons and quotes inside strings", R"({"k\":[":"[{\\\"","v":[":",{"w":"]}"}]})", 1,
       {{R"([":",{"w":"]}"}])", 0}}},
      {"a string ending in escaped backslashes", R"({"a":"x\\\\","b":[1]})", 1, {{"[1]", 0}}},
      {"whitespace between tokens", "{ \"a\" : [ 1 ] ,\n\t\"b\" :\r\n{ } }", 1, {{"[ 1 ]", 0}, {"{ }", 0}}},
      {"multi-byte text counts in bytes", "{\"\xC3\xA9\":[\"\xC3\xBC\"]}", 6, {{"[\"\xC3\xBC\"]", 0}}},
      {"scalars only", R"({"a":1,"b":"[x]","c":null,"d":true})", 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(large_member_spans(c.json, c.min_size), at(c.json, c.spans)) << c.name;
  }
}

TEST(LargeMemberSpans, ListsNothingForTextsThatAreNotWellFormed) {
  for (const std::string bad : {R"({"a":[1})", R"({"a":"x)", "{}]", R"({"a":[1])", "]", R"({"a":"\"})"}) {
    EXPECT_TRUE(large_member_spans(bad, 1).empty()) << bad;
  }
}

// Every member value of a parsed document whose compact text is at least
// min_size long, in document order.
void member_values(const nlohmann::ordered_json& value, std::size_t min_size, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (member.is_structured() && member.dump().size() >= min_size) out.push_back(member.dump());
      member_values(member, min_size, out);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) member_values(element, min_size, out);
  }
}

nlohmann::ordered_json random_value(std::mt19937& rng, int depth) {
  const int kind = depth > 5 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % 6);
  switch (kind) {
    case 0: return static_cast<std::uint64_t>(rng());
    case 1: {
      // Strings full of the bytes the scanner must not take for structure.
      static const std::vector<std::string> pieces = {"{", "}", "[", "]", ":", ",", "\"", "\\", "\\\"", "x", "\xE2\x80\xA8"};
      std::string s;
      for (auto i = rng() % 6; i > 0; --i) s += pieces[rng() % pieces.size()];
      return s;
    }
    case 2: return nullptr;
    case 3:
    case 4: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (auto i = rng() % 5; i > 0; --i) object["k" + std::to_string(rng() % 100)] = random_value(rng, depth + 1);
      return object;
    }
    default: {
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (auto i = rng() % 5; i > 0; --i) array.push_back(random_value(rng, depth + 1));
      return array;
    }
  }
}

TEST(LargeMemberSpans, AgreesWithAParserOnRandomDocuments) {
  std::mt19937 rng(20240531);
  for (int round = 0; round < 300; ++round) {
    const auto doc = random_value(rng, 0);
    const std::string text = doc.dump();
    const std::size_t min_size = 1 + rng() % 40;
    const auto spans = large_member_spans(text, min_size);
    std::vector<std::string> expected;
    member_values(doc, min_size, expected);
    ASSERT_EQ(spans.size(), expected.size()) << text;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(text.substr(spans[i].begin, spans[i].end - spans[i].begin), expected[i]) << text;
      EXPECT_EQ(text[spans[i].begin - 1], ':') << text;
      // The nested spans are exactly those that follow inside this one.
      std::uint32_t inside = 0;
      for (std::size_t j = i + 1; j < spans.size() && spans[j].begin < spans[i].end; ++j) ++inside;
      EXPECT_EQ(spans[i].nested, inside) << text;
    }
  }
}

}  // namespace
}  // namespace pellora::json
