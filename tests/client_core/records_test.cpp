// Decoding the storage API's answers: accepted and refused bodies.
#include <gtest/gtest.h>

#include "client_core/api.hpp"

namespace plv::client_core {
namespace {

using namespace std::string_literals;

// One body, a label for failure messages, and whether it must decode.
struct Case {
  const char* what;
  std::string body;
  bool accepted;
};

// depth '[' followed by depth ']', so nested_arrays(2) is [[]].
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(RecordsTest, MultipartCreateAcceptsAndRefuses) {
  const std::string head = R"({"key":"k","uploadId":"u","partSize":1,"partCount":1,)";
  // An object may have the four keys in any order, with JSON whitespace around it and unknown keys
  // ignored. The other accepted form is a four-item array. partCount must fit 32 bits and partSize
  // 64, both written as plain non-negative integers. Refused bodies include repeated keys
  // anywhere, even inside ignored values, any text after the single value (even after a NUL), and
  // a leading byte-order mark.
  const Case cases[] = {
      {"object", R"({"key":"k","uploadId":"u","partSize":8388608,"partCount":3})", true},
      {"whitespace around", " \n\t{\"key\":\"k\",\"uploadId\":\"u\",\"partSize\":1,\"partCount\":1} \r\n", true},
      {"unknown keys dropped", R"({"key":"k","uploadId":"u","partSize":1,"partCount":1,"extra":{"a":[1]}})", true},
      {"array form", R"(["k","u",1,2])", true},
      {"partCount at its width", R"({"key":"k","uploadId":"u","partSize":1,"partCount":4294967295})", true},
      {"partSize at its width", R"({"key":"k","uploadId":"u","partSize":18446744073709551615,"partCount":1})", true},
      {"partCount missing", R"({"key":"k","uploadId":"u","partSize":1})", false},
      {"partCount 2^32", R"({"key":"k","uploadId":"u","partSize":1,"partCount":4294967296})", false},
      {"partSize negative", R"({"key":"k","uploadId":"u","partSize":-1,"partCount":1})", false},
      {"partSize beyond 64 bits", R"({"key":"k","uploadId":"u","partSize":18446744073709551616,"partCount":1})", false},
      {"partSize not an integer", R"({"key":"k","uploadId":"u","partSize":1.0,"partCount":1})", false},
      {"partSize in exponent form", R"({"key":"k","uploadId":"u","partSize":1e3,"partCount":1})", false},
      {"partSize as text", R"({"key":"k","uploadId":"u","partSize":"1","partCount":1})", false},
      {"keys are case-sensitive", R"({"key":"k","uploadid":"u","partSize":1,"partCount":1})", false},
      {"repeated key", R"({"key":"k","key":"k","uploadId":"u","partSize":1,"partCount":1})", false},
      {"repeated key in a nested object", R"({"key":"k","uploadId":"u","partSize":1,"partCount":1,"x":{"a":1,"a":2}})",
       false},
      {"trailing text", R"({"key":"k","uploadId":"u","partSize":1,"partCount":1} x)", false},
      {"two values", R"({"key":"k","uploadId":"u","partSize":1,"partCount":1}{})", false},
      {"a NUL and garbage after the value", "{\"key\":\"k\",\"uploadId\":\"u\",\"partSize\":1,\"partCount\":1}\0garbage"s,
       false},
      {"an unknown key nested as deep as allowed", head + R"("extra":)" + nested_arrays(31) + "}", true},
      {"an unknown key nested too deep", head + R"("extra":)" + nested_arrays(32) + "}", false},
      {"an unknown key nested 60,000 levels", head + R"("extra":)" + nested_arrays(60'000) + "}", false},
      {"byte-order mark", "\xEF\xBB\xBF{\"key\":\"k\",\"uploadId\":\"u\",\"partSize\":1,\"partCount\":1}", false},
      {"array too long", R"(["k","u",1,2,5])", false},
      {"array too short", R"(["k","u",1])", false},
      {"not JSON", "<html>", false},
      {"empty", "", false},
      {"another shape", R"("k")", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_multipart_create(c.body).has_value(), c.accepted) << c.what;
  }
  // In the array form, position decides the field: key, uploadId, partSize, partCount.
  auto parsed = decode_multipart_create(R"(["k","u",8388608,3])");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->key, "k");
  EXPECT_EQ(parsed->upload_id, "u");
  EXPECT_EQ(parsed->part_size, 8388608u);
  EXPECT_EQ(parsed->part_count, 3u);
}

TEST(RecordsTest, OtherRecords) {
  // url is required and must be a string, and null counts as missing. The NUL cases show the whole
  // body is decoded, not just the text before a NUL.
  EXPECT_TRUE(decode_upload_url(R"({"url":"https://x/y?sig=1","key":"k"})"));
  EXPECT_FALSE(decode_upload_url(R"({"key":"k"})"));
  EXPECT_FALSE(decode_upload_url(R"({"key":"k","url":null})"));
  EXPECT_FALSE(decode_upload_url("{\"key\":\"k\",\"url\":\"u\"}\0garbage"s));
  EXPECT_FALSE(decode_upload_url("{\"key\":\"k\",\"url\":\"u\"}\0{\"key\":\"k\",\"key\":\"j\"}"s));

  // An empty object or an empty array both mean no stored parts. Part numbers must be non-negative
  // and fit 32 bits, and a null list is refused.
  auto empty = decode_multipart_status("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->parts.empty());
  EXPECT_TRUE(decode_multipart_status("[]"));
  auto some = decode_multipart_status(R"({"parts":[1,3]})");
  ASSERT_TRUE(some);
  EXPECT_EQ(some->parts, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_FALSE(decode_multipart_status(R"({"parts":[1,-3]})"));
  EXPECT_FALSE(decode_multipart_status(R"({"parts":[4294967296]})"));
  EXPECT_FALSE(decode_multipart_status(R"({"parts":null})"));

  // Each URL entry is either an object with partNumber and url, or a two-item array of the same.
  // The urls key itself is required, and each entry needs both fields with no repeats.
  auto none = decode_sign_parts(R"({"urls":[]})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->urls.empty());
  auto two = decode_sign_parts(R"({"urls":[{"partNumber":2,"url":"a"},[3,"b"]]})");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->urls.size(), 2u);
  EXPECT_EQ(two->urls[1].part_number, 3u);
  EXPECT_EQ(two->urls[1].url, "b");
  EXPECT_FALSE(decode_sign_parts("{}"));
  EXPECT_FALSE(decode_sign_parts(R"({"urls":[{"url":"a"}]})"));
  EXPECT_FALSE(decode_sign_parts(R"({"urls":[{"partNumber":1,"url":"a","url":"b"}]})"));

  // Confirm and complete answers: any one JSON value, nothing else.
  EXPECT_TRUE(is_json_value("{}"));
  EXPECT_TRUE(is_json_value(" null "));
  EXPECT_TRUE(is_json_value(R"({"a":1,"a":2})"));
  EXPECT_FALSE(is_json_value(""));
  EXPECT_FALSE(is_json_value("ok"));
  EXPECT_FALSE(is_json_value("{} {}"));
  EXPECT_FALSE(is_json_value("{}\0garbage"s));
  EXPECT_FALSE(is_json_value(nested_arrays(60'000)));
}

}  // namespace
}  // namespace plv::client_core
