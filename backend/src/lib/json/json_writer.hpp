// A compact, one-pass JSON writer: records write themselves key by key in their
// declared order, with no intermediate tree of values (scan replies are large).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellora::json {

class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::size_t reserve) { out_.reserve(reserve); }
  // Writes into `buffer`, emptied first but keeping its capacity: a caller
  // writing many texts one after another touches its memory only once.
  explicit JsonWriter(std::string&& buffer) : out_(std::move(buffer)) { out_.clear(); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The key's text is written as given; keys are the program's own ASCII names.
  JsonWriter& key(std::string_view name);
  // The value must be valid UTF-8 (names pass through to_text first).
  JsonWriter& string(std::string_view text);
  JsonWriter& u64(std::uint64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // An already serialised JSON value.
  JsonWriter& raw(std::string_view json);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  bool need_comma_ = false;
};

// Appends text as a JSON string literal (quotes included). Non-ASCII text is
// copied unchanged; only the characters JSON requires are escaped.
void append_quoted(std::string& out, std::string_view text);
// The length of what append_quoted appends for `text`.
std::size_t quoted_size(std::string_view text);

// Rewrites a JSON text so that it is pure ASCII: every non-ASCII character and
// U+2028/U+2029 inside strings becomes a \u escape. Used where JSON is pasted
// into a script, so no file name can end the script or its string early.
std::string to_ascii_json(std::string_view json);

}  // namespace pellora::json
