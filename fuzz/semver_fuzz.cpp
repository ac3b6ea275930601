// Versions from the feed: two per input (split at the first newline), and
// their precedence, which must be an order.
#include <compare>

#include "check.hpp"
#include "shell/updater/semver.hpp"

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  const std::size_t newline = text.find('\n');
  const auto a = shell::updater::parse_semver(text.substr(0, newline));
  const auto b = shell::updater::parse_semver(newline == std::string_view::npos ? "" : text.substr(newline + 1));
  if (a) fuzz::require(std::is_eq(shell::updater::compare(*a, *a)));
  if (a && b) {
    const auto ab = shell::updater::compare(*a, *b);
    const auto ba = shell::updater::compare(*b, *a);
    fuzz::require(std::is_lt(ab) == std::is_gt(ba) && std::is_eq(ab) == std::is_eq(ba));
  }
  return 0;
}
