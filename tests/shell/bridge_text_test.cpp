// The bridge's texts: replies and events that carry hostile file names stay
// data, arrive intact and are pure ASCII.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json_writer.hpp"
#include "json/utf8.hpp"
#include "shell/bridge_text.hpp"

namespace pellora::shell {
namespace {

// Every envelope and script must contain no byte at or above 0x80, so any non-ASCII text has to
// leave escaped.
bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Names a file system may hand us: quotes, backslashes, a script end tag, the
// two JavaScript line terminators, control characters, astral characters and
// bytes that are not UTF-8.
const std::vector<std::string> hostile_names = {
    "plain.txt",
    "q\"uote\\back</script><script>alert(1)</script>",
    "line\xe2\x80\xa8sep\xe2\x80\xa9",
    "new\nline\ttab\x01\x1f\x7f",
    "caf\xc3\xa9 \xf0\x9f\x98\x80",
    "bad\xff\xfe.bin",
    "\xed\xa0\x80surrogate",
    "'); window.pwned = 1; ('",
};

// The expected values below also go through json::to_text. The checks therefore compare against
// that converted text, not against the raw bytes.
std::string record_with(const std::string& name) {
  json::JsonWriter w;
  w.begin_object().key("name").string(json::to_text(name)).key("size").u64(7).end_object();
  return w.take();
}

TEST(BridgeEnvelope, RepliesWithHostileNamesParseBackToTheirText) {
  for (const std::string& name : hostile_names) {
    SCOPED_TRACE(name);
    // ok_envelope nests the record under "ok". The size check confirms no other top-level key
    // appears.
    const std::string envelope = ok_envelope(record_with(name));
    EXPECT_TRUE(is_ascii(envelope));
    const auto parsed = nlohmann::json::parse(envelope);
    EXPECT_EQ(parsed["ok"]["name"].get<std::string>(), json::to_text(name));
    EXPECT_EQ(parsed["ok"]["size"].get<int>(), 7);
    EXPECT_EQ(parsed.size(), 1u);
  }
}

TEST(BridgeEnvelope, RejectionsCarryOneTextEvenFromBadBytes) {
  for (const std::string& name : hostile_names) {
    SCOPED_TRACE(name);
    // err_envelope is given the raw message, bad bytes included, yet the parsed "err" equals
    // to_text of it. The conversion therefore happens inside err_envelope.
    const std::string envelope = err_envelope("cannot move " + name);
    EXPECT_TRUE(is_ascii(envelope));
    const auto parsed = nlohmann::json::parse(envelope);
    EXPECT_EQ(parsed["err"].get<std::string>(), json::to_text("cannot move " + name));
  }
  // The exact shapes: the err text is quoted as a string, while ok takes already-serialized JSON
  // and inserts it as is.
  EXPECT_EQ(err_envelope("cancelled"), R"({"err":"cancelled"})");
  EXPECT_EQ(ok_envelope("null"), R"({"ok":null})");
}

// handover_envelope puts only the token under "handover".
TEST(BridgeEnvelope, AHandedOverReplyNamesOnlyItsToken) {
  EXPECT_EQ(handover_envelope("h12"), R"({"handover":"h12"})");
}

TEST(EventScript, DeliversTheNameAndPayloadAsData) {
  // event_script calls window.__PELLORA_EVENT__ with the quoted event name and the payload
  // inserted unchanged.
  EXPECT_EQ(event_script("scan-progress", R"({"files":500,"bytes":9,"path":"/a"})").value(),
            R"(window.__PELLORA_EVENT__("scan-progress",{"files":500,"bytes":9,"path":"/a"}))");
  const std::string prefix = "window.__PELLORA_EVENT__(";
  for (const std::string& name : hostile_names) {
    SCOPED_TRACE(name);
    auto script = event_script("scan-progress", record_with(name));
    ASSERT_TRUE(script);
    EXPECT_TRUE(is_ascii(*script));
    ASSERT_TRUE(script->starts_with(prefix));
    ASSERT_TRUE(script->ends_with(")"));
    // The arguments are exactly two JSON values: nothing escaped into code.
    const std::string args = "[" + script->substr(prefix.size(), script->size() - prefix.size() - 1) + "]";
    const auto parsed = nlohmann::json::parse(args);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], "scan-progress");
    EXPECT_EQ(parsed[1]["name"].get<std::string>(), json::to_text(name));
  }
}

TEST(EventScript, RefusesPayloadsThatAreNotOneJsonValue) {
  // Rejected payloads: empty text, code after a value, two values, a truncated value, a bare word
  // that is not JSON, and a string holding a byte that is not UTF-8.
  for (std::string_view bad : {"", "1); alert(1", "{\"a\":1} {}", "{\"a\":", "undefined", "\"\xff\""}) {
    EXPECT_FALSE(event_script("scan-progress", bad).has_value()) << bad;
  }
  // A hostile event name stays a string literal.
  auto script = event_script("x\"); alert(1); (\"", "null");
  ASSERT_TRUE(script);
  // Quotes inside the event name are backslash-escaped within the string literal.
  EXPECT_EQ(*script, R"(window.__PELLORA_EVENT__("x\"); alert(1); (\"",null))");
}

TEST(ChannelScript, DeliversOneMessageToTheNumberedChannel) {
  EXPECT_EQ(channel_script(7, R"({"event":"Progress","data":{"chunkLength":40}})").value(),
            R"(window.__PELLORA_CHANNEL__(7,{"event":"Progress","data":{"chunkLength":40}}))");
  // channel_script applies the same one-value check and writes the channel number as a bare
  // integer.
  for (std::string_view bad : {"", "1); alert(1", "{} {}"}) EXPECT_FALSE(channel_script(7, bad)) << bad;
}

TEST(BridgeMessage, ReadsTheCallAndDefaultsTheArguments) {
  // parse_bridge_message needs an object with a string "cmd". When args is an object, it is kept
  // as given.
  auto m = parse_bridge_message(R"({"cmd":"scan","args":{"path":"/tmp"}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cmd, "scan");
  EXPECT_EQ(m->args, nlohmann::json({{"path", "/tmp"}}));

  // Missing, null or array args all come back as an empty object.
  for (std::string_view text : {R"({"cmd":"cancel_scan"})", R"({"cmd":"cancel_scan","args":null})",
                                R"({"cmd":"cancel_scan","args":[1,2]})"}) {
    auto no_args = parse_bridge_message(text);
    ASSERT_TRUE(no_args) << text;
    EXPECT_TRUE(no_args->args.is_object());
    EXPECT_TRUE(no_args->args.empty());
  }
  // Rejected messages: empty text, non-objects, an object without cmd, a non-string cmd and a
  // truncated object.
  for (std::string_view bad : {"", "null", "\"scan\"", "{}", R"({"cmd":5})", R"({"cmd":"scan")"}) {
    EXPECT_FALSE(parse_bridge_message(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace pellora::shell
