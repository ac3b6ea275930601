#include "scan/junk.hpp"

#include <algorithm>
#include <array>

namespace pellora::scan {
namespace {

struct ProtectedArea {
  std::string_view pattern;
  Protection protection;
};

constexpr Protection kSystem = Protection::System;

// Rows of rule paths, so lower case. Folders of both systems first, then each
// system's own; within a folder its exceptions come before the folder itself.
constexpr std::array<ProtectedArea, 26> kProtectedAreas = {{
    // Both systems.
    {"/*", kSystem},  // files of the root folder itself: a swap file, boot images
    {"/usr/", kSystem},
    {"/bin/", kSystem},
    {"/sbin/", kSystem},
    {"/dev/", kSystem},
    // macOS.
    {"/system/", kSystem},
    {"/library/", kSystem},
    {"/.vol/", kSystem},
    {"/private/var/db/", kSystem},
    {"/applications/", kSystem},
    // Linux.
    {"/boot/", kSystem},
    {"/etc/", kSystem},
    {"/lib*/", kSystem},
    {"/opt/", kSystem},
    {"/proc/", kSystem},
    {"/run/", kSystem},
    {"/snap/", kSystem},
    {"/srv/", kSystem},
    {"/sys/", kSystem},
    // The shared temporary folders hold every user's and service's files:
    // services' private folders and the display server's locks are the
    // system's, the rest belongs to whoever owns each file.
    {"/tmp/systemd-private-*/", kSystem},
    {"/tmp/snap-private-tmp/", kSystem},
    {"/tmp/.x*-lock", kSystem},
    {"/tmp/", Protection::OthersFiles},
    {"/var/tmp/systemd-private-*/", kSystem},
    {"/var/tmp/", Protection::OthersFiles},
    {"/var/", kSystem},
}};

// Whether `text` matches `pattern` whole, or (with `prefix`) starts with a
// match of it; "*" takes any run of characters other than "/".
constexpr bool matches(std::string_view text, std::string_view pattern, bool prefix) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return prefix ? text.starts_with(pattern) : text == pattern;
  if (!text.starts_with(pattern.substr(0, star))) return false;
  text.remove_prefix(star);
  pattern.remove_prefix(star + 1);
  for (std::size_t i = 0;; ++i) {
    if (matches(text.substr(i), pattern, prefix)) return true;
    if (i == text.size() || text[i] == '/') return false;
  }
}

constexpr bool row_matches(const ProtectedArea& row, std::string_view rule_path) {
  return matches(rule_path, row.pattern, row.pattern.back() == '/');
}

// A row's match never reaches past the path's n-th "/", n being the row's
// count of "/" (a folder row) or one more (a file row, whose name follows its
// last "/"). A folder's rule path with at least this many "/" therefore
// decides every row for everything below it.
constexpr std::size_t settled_depth() {
  std::size_t depth = 0;
  for (const ProtectedArea& row : kProtectedAreas) {
    const auto slashes = static_cast<std::size_t>(std::ranges::count(row.pattern, '/'));
    depth = std::max(depth, row.pattern.back() == '/' ? slashes : slashes + 1);
  }
  return depth;
}

constexpr std::size_t kSettledDepth = settled_depth();

static_assert(row_matches({"/lib*/", kSystem}, "/lib64/x") && row_matches({"/lib*/", kSystem}, "/lib/x"));
static_assert(!row_matches({"/lib*/", kSystem}, "/lib") && !row_matches({"/lib*/", kSystem}, "/home/lib/x"));
static_assert(row_matches({"/*", kSystem}, "/swapfile") && !row_matches({"/*", kSystem}, "/home/x"));
static_assert(row_matches({"/tmp/.x*-lock", kSystem}, "/tmp/.x0-lock") &&
              !row_matches({"/tmp/.x*-lock", kSystem}, "/tmp/.x0-lock/x"));

}  // namespace

Protection protection_of(std::string_view rule_path) {
  for (const ProtectedArea& row : kProtectedAreas) {
    if (row_matches(row, rule_path)) return row.protection;
  }
  return Protection::None;
}

bool is_protected(std::string_view rule_path, bool own) { return is_protected(protection_of(rule_path), own); }

bool protection_settled(std::string_view folder_rule_path) {
  return static_cast<std::size_t>(std::ranges::count(folder_rule_path, '/')) >= kSettledDepth;
}

}  // namespace pellora::scan
