#include "shell/origin.hpp"

#include <algorithm>
#include <cctype>

namespace pellora::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string origin_of(std::string_view uri) {
  const auto colon = uri.find("://");
  // A colon at position 0 means an empty scheme, as in "://host", which is rejected.
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = uri.substr(0, colon);
  if (!std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return {};
  std::string_view authority = uri.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Credentials are not part of the origin ("http://main@evil.example").
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return {};
  return lower(scheme) + "://" + lower(authority);
}

bool is_own_origin(std::string_view uri, std::span<const std::string> own_origins) {
  const std::string origin = origin_of(uri);
  if (origin.empty()) return false;
  // Configured origins are lower-cased at each comparison and compared whole, so an entry written
  // with a path or a trailing slash never matches.
  return std::ranges::any_of(own_origins, [&](const std::string& own) { return lower(own) == origin; });
}

bool is_web_address(std::string_view uri) {
  const std::string origin = origin_of(uri);
  // Other schemes, and an http address with an empty host, give false.
  return origin.starts_with("https://") || origin.starts_with("http://");
}

}  // namespace pellora::shell
