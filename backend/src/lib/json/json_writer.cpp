#include "json/json_writer.hpp"

#include <array>
#include <charconv>

namespace pellora::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  // start marks the pending run of unescaped bytes, copied with one append when an escape or the
  // end comes.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes 0x80 and up pass unchanged, so UTF-8 is copied as is.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: append_u_escape(out, c); break;
    }
  }
  out.append(text.data() + start, text.size() - start);
  out += '"';
}

// Must count exactly what append_quoted writes; a change to one escape needs the same change in
// both.
std::size_t quoted_size(std::string_view text) {
  std::size_t n = 2 + text.size();
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') {
      n += 1;  // a two-character escape
    } else if (c < 0x20) {
      n += 5;  // \u00XX
    }
  }
  return n;
}

void JsonWriter::before_value() {
  if (need_comma_) out_ += ',';
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  // The first member or element of the container gets no leading comma.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

// The comma goes before the key; clearing need_comma_ keeps one from the value that follows.
JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  out_ += '"';
  out_ += name;
  out_ += "\":";
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t value) {
  before_value();
  // The largest u64 has 20 digits, so to_chars always fits in 24 bytes.
  std::array<char, 24> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  out_.append(buf.data(), result.ptr);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  need_comma_ = true;
  return *this;
}

std::string to_ascii_json(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 8);
  std::size_t i = 0;
  while (i < json.size()) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Decode one UTF-8 sequence (the input is valid JSON, hence valid UTF-8).
    unsigned code = 0;
    std::size_t len = 1;
    if (c >= 0xF0) {
      code = c & 0x07u;
      len = 4;
    } else if (c >= 0xE0) {
      code = c & 0x0Fu;
      len = 3;
    } else {
      code = c & 0x1Fu;
      len = 2;
    }
    // The bound stops a sequence cut off at the text's end from reading past it.
    for (std::size_t k = 1; k < len && i + k < json.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3Fu);
    }
    i += len;
    if (code >= 0x10000) {
      const unsigned v = code - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_u_escape(out, code);
    }
  }
  return out;
}

}  // namespace pellora::json
