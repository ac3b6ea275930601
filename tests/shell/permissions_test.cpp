// The permission table: its grants by group, and the check as a table of calls.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "shell/permissions.hpp"

namespace pellora::shell {
namespace {

// The twelve per-group counts below add up to 101, which matches the total checked at the end.
// Every grant in the real table is bound to the window pattern "main".
TEST(PermissionTable, HoldsTheGrantsOfEachGroup) {
  std::map<std::string, int> by_group;
  for (const Grant& g : permission_grants()) {
    ++by_group[std::string(g.group)];
    EXPECT_EQ(g.window_pattern, "main");
  }
  const std::map<std::string, int> expected = {{"app", 8},   {"event", 4},  {"window", 28},   {"webview", 5},
                                               {"path", 8},  {"image", 5},  {"menu", 22},     {"tray", 12},
                                               {"resources", 1}, {"dialog", 3}, {"updater", 4}, {"process", 1}};
  EXPECT_EQ(by_group, expected);
  EXPECT_EQ(permission_grants().size(), 101u);
}

TEST(PermissionTable, GrantsAreUnique) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  // insert returns false as its second value on a repeated (group, operation) pair, and the
  // repeated operation is printed.
  for (const Grant& g : permission_grants()) EXPECT_TRUE(seen.insert({g.group, g.operation}).second) << g.operation;
}

// One row of the check: the command string, the caller's window label, whether the page is of the
// application's own origin, and the exact refusal text.
struct CheckCase {
  std::string_view command;
  std::string_view label;
  bool own_origin;
  std::string_view refusal;  // empty: allowed
};

TEST(PermissionCheck, Table) {
  // The rows cover four refusals with their exact wording. A command not of the form
  // plugin:group|operation with both parts non-empty is not a shell operation. A foreign origin is
  // refused whatever the operation. A label other than "main" is refused, including "mainly". An
  // operation with no grant is refused, such as process|exit.
  const CheckCase cases[] = {
      // What the page calls, from the main window of the app's origin.
      {"plugin:app|version", "main", true, ""},
      {"plugin:event|listen", "main", true, ""},
      {"plugin:event|unlisten", "main", true, ""},
      {"plugin:webview|set_webview_zoom", "main", true, ""},
      {"plugin:dialog|open", "main", true, ""},
      {"plugin:process|restart", "main", true, ""},
      {"plugin:updater|check", "main", true, ""},
      {"plugin:updater|download_and_install", "main", true, ""},
      // Not granted: ending the process, anything changing a window, the
      // sign-in listener's group, unknown groups.
      {"plugin:process|exit", "main", true, "plugin:process|exit not allowed: no permission grants it"},
      {"plugin:window|set_size", "main", true, "plugin:window|set_size not allowed: no permission grants it"},
      {"plugin:oauth|start", "main", true, "plugin:oauth|start not allowed: no permission grants it"},
      {"plugin:shell|open", "main", true, "plugin:shell|open not allowed: no permission grants it"},
      // Another window label gets none of the grants.
      {"plugin:app|version", "second", true, "plugin:app|version not allowed on window \"second\""},
      {"plugin:app|version", "mainly", true, "plugin:app|version not allowed on window \"mainly\""},
      // Another origin gets nothing, whatever the operation.
      {"plugin:app|version", "main", false,
       "plugin:app|version not allowed: the page is not of the application's own origin"},
      {"plugin:process|exit", "main", false,
       "plugin:process|exit not allowed: the page is not of the application's own origin"},
      // Not shell operations at all.
      {"scan", "main", true, "scan is not a shell operation"},
      {"plugin:app", "main", true, "plugin:app is not a shell operation"},
      {"plugin:|version", "main", true, "plugin:|version is not a shell operation"},
      {"plugin:app|", "main", true, "plugin:app| is not a shell operation"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + std::string(c.label));
    // An empty refusal means the result must hold a value, and its error is printed if it does
    // not.
    const auto result = check_permission(c.command, Caller{c.label, c.own_origin});
    if (c.refusal.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.refusal);
    }
  }
}

TEST(PermissionCheck, WildcardPatternsMatchByPrefix) {
  // This overload checks against the given table instead of the real one. The pattern "main*"
  // accepts "main-2" and rejects "other".
  const Grant table[] = {{"app", "version", "main*"}};
  EXPECT_TRUE(check_permission(table, "plugin:app|version", Caller{"main-2", true}).has_value());
  EXPECT_FALSE(check_permission(table, "plugin:app|version", Caller{"other", true}).has_value());
}

}  // namespace
}  // namespace pellora::shell
