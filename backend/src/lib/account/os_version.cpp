/*
 * Reads an os-release file and pulls out VERSION_ID with shell quoting undone; a failed read or a
 * missing key gives an empty string.
 */
#include "account/os_version.hpp"

#include <fstream>
#include <optional>

namespace pellora::account {
namespace {

constexpr std::size_t kMaxOsRelease = 64 * 1024;

std::optional<std::string> read_small_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // At most 64 KiB is read; a longer file is cut there, and gcount gives the size actually read.
  std::string text(kMaxOsRelease, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// \r is trimmed too, so a file with CRLF line endings parses the same way.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A shell-style value: quotes removed, and inside double quotes the escapes
// \" \\ \$ \` undone.
std::string unquote(std::string_view value) {
  // Single quotes are removed with no escape processing, as in a shell.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return std::string(value.substr(1, value.size() - 2));
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos) {
      ++i;
    }
    out.push_back(value[i]);
  }
  return out;
}

}  // namespace

std::string version_id_of(std::string_view os_release) {
  constexpr std::string_view kKey = "VERSION_ID=";
  while (!os_release.empty()) {
    const std::size_t nl = os_release.find('\n');
    const std::string_view line = trim(os_release.substr(0, nl));
    // The first VERSION_ID line wins; e.g. VERSION_ID="22.04" gives 22.04, trimmed once more after
    // unquoting.
    if (line.starts_with(kKey)) return std::string(trim(unquote(line.substr(kKey.size()))));
    if (nl == std::string_view::npos) break;
    os_release.remove_prefix(nl + 1);
  }
  return "";
}

std::string os_version() {
  std::optional<std::string> text = read_small_file("/etc/os-release");
  // Tried only when /etc/os-release cannot be opened; an opened file without VERSION_ID gives "".
  if (!text) text = read_small_file("/usr/lib/os-release");
  return text ? version_id_of(*text) : "";
}

}  // namespace pellora::account
