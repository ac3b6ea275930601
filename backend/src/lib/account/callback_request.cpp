/*
 * Reads a browser's request head and picks the listener's next step. head_length finds where the
 * head ends in the bytes read so far, parse_request_head checks the request line and splits the
 * headers with ASCII-only validation, and decide maps the result to serving, delivering or
 * stopping. Nothing here touches sockets; the listener calls these in that order for each
 * connection.
 */
#include "account/callback_request.hpp"

#include <algorithm>

#include "json/utf8.hpp"

namespace pellora::account {
namespace {

// ASCII case folding only: bytes above 0x7F must match exactly, and strings of different lengths
// never match.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// HTTP token characters (letters, digits and the listed symbols), used for the method and for
// header names.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

// Field values: visible characters, blanks and bytes above 0x7F; no controls.
bool is_field_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // A tab is allowed; other controls and DEL reject the whole head, e.g. a \r left inside a
    // value.
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Lines end in "\r\n" or, as lenient parsers accept, in "\n".
std::vector<std::string_view> split_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    // A final piece with no newline is still kept as a line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    head.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::string> RequestHead::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_ignoring_case(n, name)) return v;
  }
  return std::nullopt;
}

std::optional<std::size_t> head_length(std::string_view bytes) {
  const std::size_t crlf = bytes.find("\r\n\r\n");
  const std::size_t lf = bytes.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::nullopt;
  // Whichever terminator comes first wins: "GET / HTTP/1.1\r\n\r\n" has crlf at 14, giving a
  // length of 18.
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

std::optional<RequestHead> parse_request_head(std::string_view head) {
  // The head's own blank line splits into trailing empty lines, which are dropped before the
  // headers are counted.
  std::vector<std::string_view> lines = split_lines(head);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) return std::nullopt;

  RequestHead request;
  const std::string_view line = lines.front();
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  // The version must be exactly 8 characters, so anything after it, such as another space and
  // word, fails.
  if (!is_token(method) || target.empty() || version.size() != 8 || !version.starts_with("HTTP/1.") ||
      version[7] < '0' || version[7] > '9') {
    return std::nullopt;
  }
  if (std::any_of(target.begin(), target.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
    return std::nullopt;
  }
  request.method = method;
  request.path = target;

  // Every remaining line is one header; a line without a colon, or with a blank before the colon,
  // fails the checks below.
  if (lines.size() - 1 > kMaxHeaders) return std::nullopt;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = lines[i].substr(0, colon);
    const std::string_view value = trim_blanks(lines[i].substr(colon + 1));
    if (!is_token(name) || !is_field_value(value)) return std::nullopt;
    request.headers.emplace_back(name, value);
  }
  return request;
}

ListenerStep decide(const RequestHead& request) {
  // Checked before Full-Url and matched exactly, so "/exit?x" is served the page instead.
  if (request.path == "/exit") return {ListenerStep::Stop, {}};
  if (const std::optional<std::string> url = request.header("Full-Url")) {
    if (url->empty()) return {ListenerStep::Stop, {}};
    // Any path carrying the header delivers, not only "/cb"; the url goes through json::to_text
    // first.
    return {ListenerStep::Deliver, json::to_text(*url)};
  }
  return {ListenerStep::ServePage, {}};
}

}  // namespace pellora::account
