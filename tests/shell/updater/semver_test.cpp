// Semantic versions: what parses, and the precedence the update check relies on.
#include <gtest/gtest.h>

#include "shell/updater/semver.hpp"

namespace pellora::shell::updater {
namespace {

// The prerelease is split on dots into separate identifiers, while build metadata stays one string
// after the "+"; the last line shows a single leading "v" is also accepted.
TEST(SemVer, ParsesTheThreeNumbersAndTheirLabels) {
  const auto v = parse_semver("1.10.3-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 10u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->prerelease, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "build.5");
  EXPECT_TRUE(parse_semver("v2.0.0"));
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Each text must be refused: too few or too many numbers, a leading zero in a number or a
  // numeric prerelease identifier, an empty label or identifier, a character outside the allowed
  // set, surrounding spaces, a number too large to hold, a doubled "v", or a second "+".
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                           "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1.2.x", "-1.2.3", "99999999999999999999.0.0",
                           "vv1.2.3", "1.2.3-rc.1+a+b"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each one ranks below the next.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.3", "1.2.0", "1.10.0", "2.0.0"};
  // Only neighbours are compared, both ways round. For example, "beta.2" below "beta.11" means
  // numeric identifiers compare as numbers, and "alpha" below "alpha.1" means a shorter run of
  // equal identifiers ranks lower.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = parse_semver(ordered[i]);
    const auto b = parse_semver(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i];
    EXPECT_TRUE(compare(*a, *b) < 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_TRUE(compare(*b, *a) > 0) << ordered[i + 1] << " > " << ordered[i];
  }
}

TEST(SemVer, BuildMetadataAndThePrefixDoNotCount) {
  // The results are dereferenced unchecked, relying on each text parsing.
  EXPECT_TRUE(compare(*parse_semver("1.2.0+a"), *parse_semver("1.2.0+b")) == 0);
  EXPECT_TRUE(compare(*parse_semver("v1.2.0"), *parse_semver("1.2.0")) == 0);
}

}  // namespace
}  // namespace pellora::shell::updater
