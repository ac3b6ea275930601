// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their
// precedence, for deciding whether the feed offers something newer.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  std::string build;                    // ignored by precedence
};

// Strict parse; a leading "v" (as in "v1.2.0", common in release feeds) is
// accepted. nullopt for anything else that is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers, then a pre-release ranks below its release, then the
// pre-release identifiers one by one. Build metadata does not count.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace pellora::shell::updater
