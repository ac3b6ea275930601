// The four small system actions; the platform does the starting.
#include "actions/system_actions.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pellora::actions {
namespace {

// The system's text for ENOSYS is reveal's rejection when neither a file manager nor an opener
// exists.
std::string unavailable() { return std::system_category().message(ENOSYS); }

std::string working_folder() {
  std::string buffer(256, '\0');
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 256 bytes;
  // any other failure falls back to "/".
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      // getcwd writes a NUL-terminated path into the larger buffer; the string is cut at that NUL.
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

std::string absolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string base = working_folder();
  // A separator is added only when the working folder lacks one: "a" under "/" becomes "/a", under
  // "/home" becomes "/home/a".
  if (base.empty() || base.back() != '/') base += '/';
  base += path;
  return base;
}

}  // namespace

bool is_web_link(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : absolute_path) {
    const auto b = static_cast<unsigned char>(c);
    // Only unreserved bytes and "/" pass. A space (0x20) becomes "%20", and each byte of a
    // multi-byte UTF-8 character is encoded on its own.
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 0x0F];
    }
  }
  return uri;
}

std::string parent_folder(std::string_view path) {
  std::string full = absolute(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  const auto slash = full.rfind('/');
  // A slash at index 0 means the item sits directly below the root: "/a/" trims to "/a" and yields
  // "/".
  if (slash == std::string::npos || slash == 0) return "/";
  full.resize(slash);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

std::expected<void, std::string> reveal(std::string_view path, platform::Services& services) {
  // No item's path holds a NUL; like any missing item it is not an error, but
  // cutting it short would show a different item.
  if (path.find('\0') != std::string_view::npos) return {};
  // A failed show_item is not final; the parent folder is opened through the opener instead.
  if (services.file_manager && services.file_manager->show_item(path)) return {};
  if (!services.opener) return std::unexpected(unavailable());
  return services.opener->open(file_uri(parent_folder(path)));
}

std::expected<void, std::string> open_url(std::string_view url, platform::Services& services) {
  if (!is_web_link(url)) return std::unexpected(std::string("invalid url"));
  // A missing opener and a failed open give the same text; the opener's own reason is not passed
  // on.
  if (!services.opener || !services.opener->open(url)) return std::unexpected(std::string("Could not open the link."));
  return {};
}

std::expected<void, std::string> open_file_access_settings() {
  return std::unexpected(std::string("Could not open System Settings."));
}

FileAccess file_access() { return FileAccess{}; }

}  // namespace pellora::actions
