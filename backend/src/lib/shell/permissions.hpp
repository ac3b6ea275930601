// The permission table of the shell's own operations ("plugin:group|op") as
// data, and the check made before every one of them runs.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace pellora::shell {

// One grant: the operation, for windows whose label matches the pattern, only
// for pages of the application's own origin.
struct Grant {
  std::string_view group;
  std::string_view operation;
  std::string_view window_pattern = "main";
};

std::span<const Grant> permission_grants();

// Who is calling: the label of the calling window and whether its page is of
// the application's own origin.
struct Caller {
  std::string_view window_label;
  bool own_origin = false;
};

// True for names of the form "plugin:group|operation".
bool is_shell_operation(std::string_view command);

// The refusal of any call from a page that is not of the application's own
// origin, system commands included.
std::string foreign_origin_refusal(std::string_view command);

// Allowed, or the refusal text for the page.
std::expected<void, std::string> check_permission(std::span<const Grant> grants, std::string_view command,
                                                  const Caller& caller);
inline std::expected<void, std::string> check_permission(std::string_view command, const Caller& caller) {
  return check_permission(permission_grants(), command, caller);
}

}  // namespace pellora::shell
