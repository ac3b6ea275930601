// Bytes becoming JSON text: file names decoded as UTF-8, written as strings,
// made pure ASCII for scripts, read back by the bounded reader; the bounded
// readers against the JSON library's own; and the member spans the hand-over
// cuts a reply at.
#include "check.hpp"
#include "json/json_writer.hpp"
#include "json/member_spans.hpp"
#include "json/outside_json.hpp"
#include "json/utf8.hpp"

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const std::string text = json::to_text(bytes);
  fuzz::require(json::is_valid_utf8(text));
  if (json::is_valid_utf8(bytes)) fuzz::require(text == bytes);

  json::JsonWriter writer;
  writer.begin_array().string(text).end_array();
  const std::string ascii = json::to_ascii_json(writer.str());
  for (const std::string& written : {writer.str(), ascii}) {
    const auto value = json::parse_outside(written, {.max_bytes = written.size()});
    fuzz::require(value.has_value() && value->at(0) == text);
  }

  for (const json::MemberSpan& span : json::large_member_spans(bytes, 0)) {
    fuzz::require(span.begin < span.end && span.end <= bytes.size());
    const char open = bytes[span.begin];
    fuzz::require((open == '{' && bytes[span.end - 1] == '}') || (open == '[' && bytes[span.end - 1] == ']'));
  }
  // Whatever the bounded readers accept, the JSON library's own readers read
  // the same: one value, keys in the same order, a repeated key in its first
  // place with its last value.
  if (const auto value = json::parse_outside(bytes)) {
    const auto library = nlohmann::json::parse(bytes, nullptr, false);
    fuzz::require(!library.is_discarded() && library == *value);
  }
  if (const auto ordered = json::parse_outside_ordered(bytes)) {
    const auto library = nlohmann::ordered_json::parse(bytes, nullptr, false);
    fuzz::require(!library.is_discarded() && library.dump() == ordered->dump());
  }
  return 0;
}
