/*
 * Finds a file's category by packing its last extension, lower-cased, into a 64-bit key and
 * binary-searching a table that is built and sorted at compile time. It also derives extension
 * keys and their text, rule paths and age buckets. Lower-casing takes a byte loop for ASCII and
 * otherwise goes through ICU via UTF-16, using per-thread buffers that are reused from call to
 * call.
 */
#include "scan/classify.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <unicode/ustring.h>

namespace pellora::scan {
namespace {

// Byte i lands in bits 8i..8i+7, so "mp4" gives 'm' | 'p'<<8 | '4'<<16; bytes past the eighth are
// dropped, so callers turn away longer extensions before packing.
constexpr ExtKey pack(std::string_view text) {
  ExtKey key = 0;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
    key |= static_cast<ExtKey>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return key;
}

struct ExtRow {
  ExtKey key;
  Category category;
};

constexpr auto make_table() {
  using enum Category;
  constexpr std::pair<std::string_view, Category> rows[] = {
      {"mp4", Video},    {"mov", Video},     {"avi", Video},    {"mkv", Video},     {"wmv", Video},
      {"flv", Video},    {"m4v", Video},     {"mpg", Video},    {"mpeg", Video},    {"webm", Video},
      {"jpg", Image},    {"jpeg", Image},    {"png", Image},    {"gif", Image},     {"bmp", Image},
      {"tif", Image},    {"tiff", Image},    {"svg", Image},    {"raw", Image},     {"cr2", Image},
      {"nef", Image},    {"arw", Image},     {"dng", Image},    {"heic", Image},    {"heif", Image},
      {"webp", Image},   {"mp3", Audio},     {"wav", Audio},    {"aac", Audio},     {"ogg", Audio},
      {"m4a", Audio},    {"wma", Audio},     {"flac", Audio},   {"aiff", Audio},    {"pdf", Pdf},
      {"doc", Document}, {"docx", Document}, {"xls", Document}, {"xlsx", Document}, {"ppt", Document},
      {"pptx", Document}, {"txt", Document}, {"rtf", Document}, {"odt", Document},  {"ods", Document},
      {"odp", Document}, {"csv", Document},  {"key", Document}, {"md", Document},   {"epub", Document},
      {"pages", Document}, {"numbers", Document}, {"zip", Archive}, {"rar", Archive}, {"tar", Archive},
      {"bz2", Archive},  {"iso", Archive},   {"dmg", Archive},  {"7z", Archive},    {"gz", Archive},
      {"xz", Archive},   {"c", Code},        {"h", Code},       {"js", Code},       {"ts", Code},
      {"py", Code},      {"go", Code},       {"rs", Code},      {"rb", Code},       {"sh", Code},
      {"jsx", Code},     {"tsx", Code},      {"cpp", Code},     {"php", Code},      {"css", Code},
      {"sql", Code},     {"xml", Code},      {"yml", Code},     {"html", Code},     {"java", Code},
      {"json", Code},    {"scss", Code},     {"yaml", Code},    {"exe", App},       {"msi", App},
      {"app", App},      {"apk", App},       {"deb", App},      {"pkg", App},       {"appimage", App},
  };
  std::array<ExtRow, std::size(rows)> table{};
  for (std::size_t i = 0; i < std::size(rows); ++i) table[i] = {pack(rows[i].first), rows[i].second};
  // Sorted by key so category_of can search it with lower_bound.
  std::sort(table.begin(), table.end(), [](const ExtRow& a, const ExtRow& b) { return a.key < b.key; });
  return table;
}

constexpr auto kTable = make_table();
static_assert(kTable.size() == 90);

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only A to Z change; every other byte, including each byte of a multi-byte UTF-8 character,
// passes through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text after the name's last ".", or none when there is no "." or it ends the name.
std::optional<std::string_view> last_extension(std::string_view name) {
  // "a.tar.gz" gives "gz", "notes." gives none, and ".bashrc" gives "bashrc", since a leading dot
  // still counts.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  return name.substr(dot + 1);
}

// Lower-cases through UTF-16 with ICU's root-locale rules (full mapping, so
// one character may become several).
bool append_lower_icu(std::string& out, std::string_view text) {
  thread_local std::vector<UChar> wide;
  thread_local std::vector<UChar> lowered;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(text.size());
  int32_t wide_len = 0;
  // UTF-8 never yields more UTF-16 units than it has bytes; the extra unit leaves room for a
  // terminator.
  wide.resize(text.size() + 1);
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, text.data(), length, &status);
  if (U_FAILURE(status)) return false;
  // Full lower-casing grows text by at most a factor of three.
  lowered.resize(static_cast<std::size_t>(wide_len) * 3 + 1);
  const int32_t lowered_len = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), wide.data(),
                                           wide_len, "", &status);
  if (U_FAILURE(status)) return false;
  const std::size_t start = out.size();
  // One UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair of two units becomes
  // four, so lowered_len * 3 + 1 bytes always suffice.
  out.resize(start + static_cast<std::size_t>(lowered_len) * 3 + 1);
  int32_t written = 0;
  u_strToUTF8(out.data() + start, static_cast<int32_t>(out.size() - start), &written, lowered.data(), lowered_len,
              &status);
  if (U_FAILURE(status)) {
    // Restores out to its old length, so the caller's fallback appends from the same place as if
    // ICU had never run.
    out.resize(start);
    return false;
  }
  out.resize(start + static_cast<std::size_t>(written));
  return true;
}

}  // namespace

void append_lower(std::string& out, std::string_view text) {
  // A failed ICU step leaves out as it was, so the byte loop can append the text in its place.
  if (is_ascii(text) || !append_lower_icu(out, text)) {
    // Invalid UTF-8 never reaches here in practice (texts are repaired first);
    // it then keeps its non-ASCII bytes as they are.
    for (char c : text) out.push_back(ascii_lower(c));
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

// Only lower-cases: "/" and "\" bytes pass through unchanged, so components stay as they were.
void append_rule_text(std::string& out, std::string_view text) { append_lower(out, text); }

std::string rule_path(std::string_view path_text) {
  std::string out;
  out.reserve(path_text.size());
  append_rule_text(out, path_text);
  return out;
}

Category category_of(std::string_view name) {
  const auto ext = last_extension(name);
  if (!ext) return Category::Other;
  ExtKey key = 0;
  // ASCII extensions are folded byte by byte straight into the key, with no copy.
  if (is_ascii(*ext)) {
    if (ext->size() > 8) return Category::Other;
    for (std::size_t i = 0; i < ext->size(); ++i) {
      key |= static_cast<ExtKey>(static_cast<unsigned char>(ascii_lower((*ext)[i]))) << (8 * i);
    }
  } else {
    // Non-ASCII text can lower-case to ASCII, e.g. the Kelvin sign becomes 'k', so the length is
    // tested only after lowering, since full mapping can change the byte count.
    thread_local std::string lowered;
    lowered.clear();
    append_lower(lowered, *ext);
    if (lowered.size() > 8) return Category::Other;
    key = pack(lowered);
  }
  // An exact key match gives the row's category; no match, or a key past the last row, gives
  // Other.
  const auto it = std::lower_bound(kTable.begin(), kTable.end(), key,
                                   [](const ExtRow& row, ExtKey k) { return row.key < k; });
  return (it != kTable.end() && it->key == key) ? it->category : Category::Other;
}

std::optional<ExtKey> extension_key(std::string_view name) {
  const auto ext = last_extension(name);
  // Only 1 to 8 ASCII letters or digits are accepted: "JPG" and "jpg" give the same key, while
  // "c++" or an extension of 9 characters gives none.
  if (!ext || ext->size() > 8) return std::nullopt;
  ExtKey key = 0;
  for (std::size_t i = 0; i < ext->size(); ++i) {
    const char c = (*ext)[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return std::nullopt;
    key |= static_cast<ExtKey>(static_cast<unsigned char>(ascii_lower(c))) << (8 * i);
  }
  return key;
}

std::string ext_key_text(ExtKey key) {
  std::string text;
  // Reads the low byte first and stops at the first all-zero remainder; keys from extension_key
  // hold no zero bytes, so their text comes back whole.
  for (; key != 0; key >>= 8) text.push_back(static_cast<char>(key & 0xFF));
  return text;
}

Age age_of(std::uint64_t now, std::optional<std::uint64_t> modified) {
  if (!modified) return {};
  // A modified time in the future counts as age 0 rather than wrapping around.
  const std::uint64_t age = *modified > now ? 0 : now - *modified;
  constexpr std::array<std::uint64_t, 4> limits = {30 * kDay, 180 * kDay, 365 * kDay, 730 * kDay};
  std::uint8_t index = 0;
  while (index < limits.size() && age >= limits[index]) ++index;
  return {index, age >= kOldAge};
}

}  // namespace pellora::scan
