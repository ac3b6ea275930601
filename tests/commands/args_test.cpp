/*
 * Tests for read_args, which checks a JSON argument object against an ordered list of ArgSpec
 * entries and returns either the values, read back by index, or an error string naming the first
 * failing key and the command. The cases pin the exact error texts. They also show that keys match
 * exactly, that unknown keys are ignored, that a non-object counts as every key missing, and that
 * null or absent optionals read as empty.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

namespace pellora::commands {
namespace {

using nlohmann::json;

// Index 0 is the required path and index 1 the optional size, which is the order the accessors in
// the tests use.
const ArgSpec kFindDuplicates[] = {{"path", ArgType::Text}, {"minSize", ArgType::OptionalU64}};
// Four specs, so the reading-order case can show that an empty object is reported against token,
// the first entry, rather than any later key.
const ArgSpec kArchive[] = {{"token", ArgType::Text},
                            {"path", ArgType::Text},
                            {"name", ArgType::Text},
                            {"folderId", ArgType::OptionalText}};
const ArgSpec kDelete[] = {{"paths", ArgType::TextList}};

// One table row per rejection: the spec list is passed as a span so arrays of different lengths
// fit the same field, and text is the full expected error.
struct RejectCase {
  const char* label;
  std::string_view command;
  std::span<const ArgSpec> specs;
  json args;
  std::string text;
};

TEST(ReadArgs, RejectsTheFirstMissingOrMistypedArgumentWithItsExactText) {
  const RejectCase cases[] = {
      {"missing required", "find_duplicates", kFindDuplicates, json::object(),
       "invalid args `path` for command `find_duplicates`: command find_duplicates missing required key path"},
      {"null required", "find_duplicates", kFindDuplicates, {{"path", nullptr}},
       "invalid args `path` for command `find_duplicates`: invalid type: null, expected a string"},
      {"number for text", "find_duplicates", kFindDuplicates, {{"path", 5}},
       "invalid args `path` for command `find_duplicates`: invalid type: integer `5`, expected a string"},
      {"negative size", "find_duplicates", kFindDuplicates, {{"path", "/"}, {"minSize", -1}},
       "invalid args `minSize` for command `find_duplicates`: invalid value: integer `-1`, expected u64"},
      {"fractional size", "find_duplicates", kFindDuplicates, {{"path", "/"}, {"minSize", 1.5}},
       "invalid args `minSize` for command `find_duplicates`: invalid type: floating point `1.5`, expected u64"},
      {"string size", "find_duplicates", kFindDuplicates, {{"path", "/"}, {"minSize", "10"}},
       "invalid args `minSize` for command `find_duplicates`: invalid type: string \"10\", expected u64"},
      {"key differing by case is missing", "find_duplicates", kFindDuplicates, {{"Path", "/"}},
       "invalid args `path` for command `find_duplicates`: command find_duplicates missing required key path"},
      {"key with a blank is missing", "find_duplicates", kFindDuplicates, {{"path ", "/"}},
       "invalid args `path` for command `find_duplicates`: command find_duplicates missing required key path"},
      {"reading order: token first", "archive_to_drive", kArchive, json::object(),
       "invalid args `token` for command `archive_to_drive`: command archive_to_drive missing required key token"},
      {"list of non-strings", "delete_to_trash", kDelete, {{"paths", json::array({"/a", 7})}},
       "invalid args `paths` for command `delete_to_trash`: invalid type: integer `7`, expected a string"},
      {"string for list", "delete_to_trash", kDelete, {{"paths", "/a"}},
       "invalid args `paths` for command `delete_to_trash`: invalid type: string \"/a\", expected a sequence"},
      {"arguments not an object", "delete_to_trash", kDelete, json::array(),
       "invalid args `paths` for command `delete_to_trash`: command delete_to_trash missing required key paths"},
  };
  // Every case must fail, and the whole message is compared so that both the prefix naming key and
  // command and the reason after the colon are fixed.
  for (const RejectCase& c : cases) {
    const auto result = read_args(c.command, c.specs, c.args);
    ASSERT_FALSE(result.has_value()) << c.label;
    EXPECT_EQ(result.error(), c.text) << c.label;
  }
}

TEST(ReadArgs, ReadsValuesAndTreatsNullOrMissingOptionalsAsNone) {
  // 18446744073709551615 is the largest u64, so the top of the range must be accepted, and the
  // extra key must not cause a rejection.
  auto with_size = read_args("find_duplicates", kFindDuplicates,
                             {{"path", "/x"}, {"minSize", 18446744073709551615ULL}, {"extra", true}});
  ASSERT_TRUE(with_size.has_value());
  EXPECT_EQ(with_size->text(0), "/x");
  EXPECT_EQ(with_size->optional_u64(1), 18446744073709551615ULL);

  // Both an absent key and an explicit null must give an empty optional rather than an error.
  for (const json& args : {json{{"path", "/x"}}, json{{"path", "/x"}, {"minSize", nullptr}}}) {
    auto none = read_args("find_duplicates", kFindDuplicates, args);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->optional_u64(1).has_value());
  }

  auto archive = read_args("archive_to_drive", kArchive, {{"token", "t"}, {"path", "p"}, {"name", "n"}});
  ASSERT_TRUE(archive.has_value());
  EXPECT_FALSE(archive->optional_text(3).has_value());

  // Lists keep duplicates and empty strings as given, in order.
  auto list = read_args("delete_to_trash", kDelete, {{"paths", json::array({"/a", "/a", ""})}});
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->texts(0), (std::vector<std::string>{"/a", "/a", ""}));
}

TEST(ReadArgs, ZeroIsAValidUnsignedButAnOverflowIsNot) {
  // The command name only appears in error text, so any name works here.
  EXPECT_TRUE(read_args("f", kFindDuplicates, {{"path", "/"}, {"minSize", 0}}).has_value());
  // The literal is one past the u64 maximum and has no C++ integer literal form, so it is built by
  // parsing JSON text.
  const auto overflow = read_args("f", kFindDuplicates, json::parse(R"({"path":"/","minSize":18446744073709551616})"));
  EXPECT_FALSE(overflow.has_value());
}

}  // namespace
}  // namespace pellora::commands
