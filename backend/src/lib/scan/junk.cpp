#include "scan/junk.hpp"

#include <algorithm>
#include <array>

namespace pellora::scan {

bool is_protected(std::string_view rule_path) {
  static constexpr std::array<std::string_view, 9> kPrefixes = {
      "/system/", "/library/", "/usr/", "/bin/", "/sbin/", "/dev/", "/.vol/", "/private/var/db/", "/applications/"};
  return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                     [&](std::string_view prefix) { return rule_path.starts_with(prefix); });
}

}  // namespace pellora::scan
