#include "platform/linux/trash_info.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace pellora::platform {

namespace {

// Extensions longer than this are taken for part of the name when cutting.
constexpr std::size_t kMaxKeptExtension = 16;

// The longest start of `text` within `max` bytes that splits no character.
std::string_view cut_on_character(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  // A character has at most three continuation bytes (10xxxxxx) after its lead.
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
  return text.substr(0, end);
}

}  // namespace

std::string trash_entry_name(std::string_view name, std::uint32_t n, std::size_t max_bytes) {
  const std::string number = n <= 1 ? std::string() : fmt::format(".{}", n);
  const std::size_t first_dot = name.size() > 1 ? name.find('.', 1) : std::string_view::npos;
  if (name.size() + number.size() <= max_bytes) {
    if (first_dot == std::string_view::npos) return fmt::format("{}{}", name, number);
    return fmt::format("{}{}{}", name.substr(0, first_dot), number, name.substr(first_dot));
  }
  // Too long for the trash: the original name stays in the info file's Path,
  // which is what a file manager restores to.
  std::string_view extension;
  for (const std::size_t dot : {first_dot, name.size() > 1 ? name.rfind('.') : std::string_view::npos}) {
    const std::size_t size = dot == std::string_view::npos ? 0 : name.size() - dot;
    if (size > 0 && size <= kMaxKeptExtension && size + number.size() < max_bytes) {
      extension = name.substr(dot);
      break;
    }
  }
  const std::size_t room = max_bytes - std::min(max_bytes, number.size() + extension.size());
  const std::string_view stem = cut_on_character(name.substr(0, name.size() - extension.size()), room);
  return fmt::format("{}{}{}", stem, number, extension);
}

std::string escape_trash_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '_' || b == '.' || b == '~' || b == '/';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::string trash_info_text(std::string_view original, const std::tm& t) {
  return fmt::format("[Trash Info]\nPath={}\nDeletionDate={:04}-{:02}-{:02}T{:02}:{:02}:{:02}\n",
                     escape_trash_path(original), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec);
}

}  // namespace pellora::platform
