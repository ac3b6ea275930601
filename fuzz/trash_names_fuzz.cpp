// The Trash's texts made from a file's name and path: the entry's name within
// the file system's limit, and the info file's Path= line. The first byte
// picks the clash number, the second the name limit; the rest is the name.
#include "check.hpp"
#include "json/utf8.hpp"
#include "platform/linux/trash_info.hpp"

using namespace pellora;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a file manager reads back from Path=.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t n = 1u + data[0] % 64u;
  const std::size_t max = platform::entry_name_limit(24u + data[1]);
  const std::string_view name = fuzz::bytes_of(data + 2, size - 2);
  // What no folder entry can be called never reaches the Trash.
  if (name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return 0;

  const std::string entry = platform::trash_entry_name(name, n, max);
  fuzz::require(entry.size() <= max && !entry.empty() && entry != "." && entry != "..");
  // Clashes are resolved by trying numbered names: those never repeat (the
  // first, cut short, may equal one of them; that try is then just skipped).
  if (n > 1) fuzz::require(entry != platform::trash_entry_name(name, n + 1, max));
  if (json::is_valid_utf8(name)) fuzz::require(json::is_valid_utf8(entry));

  const std::string path = "/home/u/" + std::string(name);
  const std::string escaped = platform::escape_trash_path(path);
  fuzz::require(escaped.find_first_of("\n\r") == std::string::npos && unescape(escaped) == path);
  return 0;
}
