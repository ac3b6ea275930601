#include "json/utf8.hpp"

#include <gtest/gtest.h>

namespace pellora::json {
namespace {

struct Case {
  const char* label;
  std::string bytes;
  std::string text;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, ReplacesEachMaximalInvalidSubpartWithOneReplacementCharacter) {
  const Case cases[] = {
      {"ascii", "plain name.txt", "plain name.txt"},
      {"valid multibyte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" + R + "z"},
      {"two continuations are two subparts", "\x80\x80", R + R},
      {"truncated 3-byte sequence is one subpart", "\xE2\x82z", R + "z"},
      {"truncated 4-byte sequence at end", "x\xF0\x9F\x98", "x" + R},
      {"overlong C0", "\xC0\xAF", R + R},
      {"E0 needs A0..BF", "\xE0\x80\x80", R + R + R},
      {"surrogate ED A0", "\xED\xA0\x80", R + R + R},
      {"F4 90 is past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"F5 is never a lead", "\xF5", R},
      {"Unicode example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(c.bytes), c.text) << c.label;
    EXPECT_TRUE(is_valid_utf8(to_text(c.bytes))) << c.label;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.label;
  }
}

}  // namespace
}  // namespace pellora::json
