/*
 * Finds or makes the installation's identifier. install_id names a per-user folder from the
 * environment, opens it only if this user owns it, and reads a stored identifier from it. When
 * there is none, it formats 16 random bytes as a version 4 UUID and, if the folder opened, writes
 * that through a temporary file renamed over the old one. InstallIdSources carries the environment
 * lookup and the random source, so tests can supply their own.
 */
#include "account/install_id.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "fs/fd.hpp"
#include "json/utf8.hpp"
#include "shell/app_config.hpp"

namespace pellora::account {
namespace {

using pellora::fs::Fd;

constexpr std::size_t kMaxIdFile = 4096;
constexpr const char* kFileName = "install-id";

// Decodes the code point starting at s[i] (valid UTF-8 assumed) and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  // The lead byte gives the length, and its mask keeps the payload bits: 0xC3 0xA9 gives len 2 and
  // 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t cp = b & (0x3F >> (len - 1));
  // Stops at the end of s, so a sequence cut short yields a partial value and no read goes beyond
  // the string.
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, len};
}

// The code points that Unicode lists as white space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The folder, created if missing (mode 0700, parents too), opened without
// following a link in its own place.
Fd open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // Errors are ignored here and from mkdir: an existing folder is fine, and any other failure
  // shows up as a failed open below.
  std::filesystem::create_directories(folder.parent_path(), ec);
  ::mkdir(folder.c_str(), 0700);
  // O_PATH descriptors suffice for openat and fstat; the folder's own name is then opened with
  // O_NOFOLLOW, so a link in its place fails.
  Fd parent(::open(folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return {};
  Fd own(::openat(parent.get(), folder.filename().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A folder someone else made is theirs to change under us: not used.
  struct stat st {};
  if (!own || ::fstat(own.get(), &st) != 0 || st.st_uid != ::geteuid()) return {};
  return own;
}

std::optional<std::string> read_stored(int folder) {
  // O_NONBLOCK keeps the open from hanging on a pipe put in the file's place; the S_ISREG check
  // then rejects it.
  Fd file(::openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  // One byte more than a stored identifier may have tells a file too long.
  const std::optional<std::string> text = fs::read_all(file.get(), kMaxIdFile + 1);
  if (!text || text->size() > kMaxIdFile || !json::is_valid_utf8(*text)) return std::nullopt;
  const std::string_view id = trim_white_space(*text);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

void store(int folder, const std::string& id) {
  // Named ".install-id.<id>" in the same folder, so the rename stays within one file system, and
  // O_EXCL fails if that name already exists.
  const std::string temp = std::string(".") + kFileName + "." + id;
  Fd file(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return;
  const bool written = ::write(file.get(), id.data(), id.size()) == static_cast<ssize_t>(id.size());
  // The file is closed before the rename; any failure removes the temporary file and leaves the
  // old one as it was.
  file = Fd();
  if (!written || ::renameat(folder, temp.c_str(), folder, kFileName) != 0) ::unlinkat(folder, temp.c_str(), 0);
}

}  // namespace

InstallIdSources system_sources() {
  return {
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      [] {
        std::random_device source;  // the kernel's random source
        std::array<std::uint8_t, 16> bytes{};
        // Four 32-bit draws, each stored low byte first, fill the 16 bytes.
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
          const std::uint32_t r = source();
          for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
        return bytes;
      },
  };
}

std::optional<std::filesystem::path> install_id_folder(const InstallIdSources& sources) {
  const std::filesystem::path app{std::string(shell::product_name)};
  // APPDATA wins over the XDG variables when both are set.
  if (auto appdata = sources.getenv("APPDATA"); appdata && !appdata->empty() && json::is_valid_utf8(*appdata)) {
    return std::filesystem::path(*appdata) / app;
  }
  // Relative XDG paths are to be ignored, as the base directory rules say.
  if (auto state = sources.getenv("XDG_STATE_HOME"); state && state->starts_with('/')) {
    return std::filesystem::path(*state) / app;
  }
  if (auto home = sources.getenv("HOME"); home && home->starts_with('/')) {
    return std::filesystem::path(*home) / ".local" / "state" / app;
  }
  return std::nullopt;
}

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // Only the top nibble of byte 6 and the top two bits of byte 8 change; the other 122 bits stay
  // random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits: 32 digits and 4
    // dashes.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [cp, len] = decode_at(text, 0);
    if (!is_white_space(cp)) break;
    text.remove_prefix(std::min(len, text.size()));
  }
  while (!text.empty()) {
    // The inner loop steps back over continuation bytes (10xxxxxx) to the lead byte of the last
    // code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(text, start).first)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string install_id(const InstallIdSources& sources) {
  const std::optional<std::filesystem::path> folder_path = install_id_folder(sources);
  // Without a folder the identifier is still made, but it is neither read nor stored, so each call
  // gives a new one.
  Fd folder = folder_path ? open_folder(*folder_path) : Fd();
  if (folder) {
    if (std::optional<std::string> stored = read_stored(folder.get())) return *stored;
  }
  std::string id = format_uuid_v4(sources.random_bytes());
  if (folder) store(folder.get(), id);
  return id;
}

}  // namespace pellora::account
