#include "json/json_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellora::json {
namespace {

TEST(JsonWriter, WritesCompactObjectsInTheOrderGiven) {
  JsonWriter w;
  w.begin_object().key("name").string("a").key("size").u64(18446744073709551615ULL);
  w.key("modified").null().key("children").begin_array().end_array();
  w.key("list").begin_array().u64(1).begin_object().end_object().boolean(false).end_array().end_object();
  EXPECT_EQ(w.str(),
            R"({"name":"a","size":18446744073709551615,"modified":null,"children":[],"list":[1,{},false]})");
}

TEST(JsonWriter, EscapesWhatJsonRequiresAndRoundTripsHostileNames) {
  const std::string hostile = std::string("q\"b\\s/\n\r\t\b\f\x01\x1f") + "</script>\xE2\x80\xA8" + "\xC3\xA9";
  JsonWriter w;
  w.string(hostile);
  EXPECT_EQ(nlohmann::json::parse(w.str()).get<std::string>(), hostile);
  EXPECT_EQ(w.str().find('\n'), std::string::npos);
}

TEST(JsonWriter, AsciiFormEscapesEveryNonAsciiCharacterAndStaysEquivalent) {
  JsonWriter w;
  w.begin_object().key("path").string("/tmp/caf\xC3\xA9/\xE2\x80\xA8\xE2\x80\xA9/\xF0\x9F\x98\x80\"x\"").end_object();
  const std::string ascii = to_ascii_json(w.str());
  for (const char c : ascii) {
    EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  }
  EXPECT_NE(ascii.find("\\u2028"), std::string::npos);
  EXPECT_NE(ascii.find("\\ud83d\\ude00"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(w.str()));
}

}  // namespace
}  // namespace pellora::json
