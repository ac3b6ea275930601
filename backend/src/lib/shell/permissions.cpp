/*
 * Holds a fixed table of grants for the shell's "plugin:group|operation" calls and the check made
 * before one runs. The check first verifies the name's shape, then refuses any page of a foreign
 * origin, then searches the table for a grant of that group and operation whose window pattern
 * matches the caller's label. Each grant defaults to the window "main". The refusal text tells a
 * malformed name, a foreign page, an operation granted only to other windows, and one granted
 * nowhere apart.
 */
#include "shell/permissions.hpp"

#include <array>

#include <fmt/format.h>

namespace pellora::shell {
namespace {

// The grants by group. Nothing is denied explicitly: an operation missing here
// (ending the process, anything of the sign-in listener's group) is refused.
constexpr std::array<Grant, 101> grants = {{
    // app (8)
    {"app", "version"}, {"app", "name"}, {"app", "identifier"}, {"app", "bundle_type"}, {"app", "shell_version"},
    {"app", "register_listener"}, {"app", "remove_listener"}, {"app", "supports_multiple_windows"},
    // event (4)
    {"event", "emit"}, {"event", "emit_to"}, {"event", "listen"}, {"event", "unlisten"},
    // window (28): read-only queries and the internal maximize toggle
    {"window", "scale_factor"}, {"window", "inner_position"}, {"window", "outer_position"},
    {"window", "inner_size"}, {"window", "outer_size"}, {"window", "is_fullscreen"}, {"window", "is_minimized"},
    {"window", "is_maximized"}, {"window", "is_focused"}, {"window", "is_decorated"}, {"window", "is_resizable"},
    {"window", "is_maximizable"}, {"window", "is_minimizable"}, {"window", "is_closable"}, {"window", "is_visible"},
    {"window", "is_enabled"}, {"window", "is_always_on_top"}, {"window", "is_visible_on_all_workspaces"},
    {"window", "is_content_protected"}, {"window", "title"}, {"window", "theme"}, {"window", "current_monitor"},
    {"window", "primary_monitor"}, {"window", "monitor_from_point"}, {"window", "available_monitors"},
    {"window", "cursor_position"}, {"window", "get_all_windows"}, {"window", "internal_toggle_maximize"},
    // webview (5)
    {"webview", "get_all_webviews"}, {"webview", "webview_position"}, {"webview", "webview_size"},
    {"webview", "internal_toggle_devtools"}, {"webview", "set_webview_zoom"},
    // path (8)
    {"path", "basename"}, {"path", "dirname"}, {"path", "extname"}, {"path", "is_absolute"}, {"path", "join"},
    {"path", "normalize"}, {"path", "resolve"}, {"path", "resolve_directory"},
    // image (5)
    {"image", "new"}, {"image", "from_bytes"}, {"image", "from_path"}, {"image", "rgba"}, {"image", "size"},
    // menu (22)
    {"menu", "new"}, {"menu", "append"}, {"menu", "prepend"}, {"menu", "insert"}, {"menu", "remove"},
    {"menu", "remove_at"}, {"menu", "items"}, {"menu", "get"}, {"menu", "popup"}, {"menu", "create_default"},
    {"menu", "set_as_app_menu"}, {"menu", "set_as_window_menu"}, {"menu", "set_as_windows_menu"},
    {"menu", "set_as_help_menu"}, {"menu", "text"}, {"menu", "set_text"}, {"menu", "is_enabled"},
    {"menu", "set_enabled"}, {"menu", "set_accelerator"}, {"menu", "is_checked"}, {"menu", "set_checked"},
    {"menu", "set_icon"},
    // tray (12)
    {"tray", "new"}, {"tray", "get_by_id"}, {"tray", "remove_by_id"}, {"tray", "set_icon"}, {"tray", "set_menu"},
    {"tray", "set_tooltip"}, {"tray", "set_title"}, {"tray", "set_visible"}, {"tray", "set_temp_dir_path"},
    {"tray", "set_icon_as_template"}, {"tray", "set_show_menu_on_left_click"}, {"tray", "set_icon_tooltip"},
    // resources (1)
    {"resources", "close"},
    // dialog (3)
    {"dialog", "open"}, {"dialog", "save"}, {"dialog", "message"},
    // updater (4)
    {"updater", "check"}, {"updater", "download"}, {"updater", "install"}, {"updater", "download_and_install"},
    // process (1): restart only; ending the process is not granted
    {"process", "restart"},
}};

// "main" or a pattern ending in '*' (the only wildcard the table uses).
bool label_matches(std::string_view pattern, std::string_view label) {
  // A '*' counts as a wildcard only at the end: "pop*" matches "popup" and "pop", while "main"
  // matches only "main".
  if (!pattern.empty() && pattern.back() == '*') return label.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == label;
}

constexpr std::string_view plugin_prefix = "plugin:";

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const Grant> permission_grants() { return grants; }

std::string foreign_origin_refusal(std::string_view command) {
  return fmt::format("{} not allowed: the page is not of the application's own origin", command);
}

bool is_shell_operation(std::string_view command) {
  if (!command.starts_with(plugin_prefix)) return false;
  const auto rest = command.substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  // "plugin:app|version" leaves rest "app|version", with bar at 3, so it passes. "plugin:|x" and
  // "plugin:app|" fail because the group or the operation would be empty. With "plugin:a|b|c" the
  // operation is "b|c", which no grant names.
  return bar != std::string_view::npos && bar > 0 && bar + 1 < rest.size();
}

std::expected<void, std::string> check_permission(std::span<const Grant> table, std::string_view command,
                                                  const Caller& caller) {
  // The shape is checked before the origin, so a malformed name gets this message even from a
  // foreign page.
  if (!is_shell_operation(command)) return std::unexpected(fmt::format("{} is not a shell operation", command));
  if (!caller.own_origin) {
    return std::unexpected(foreign_origin_refusal(command));
  }
  // The shape check above guarantees that the bar is found and that both parts are non-empty.
  const auto rest = command.substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  const auto group = rest.substr(0, bar);
  const auto operation = rest.substr(bar + 1);
  // The scan continues after a grant whose pattern does not match, because the same operation may
  // be granted again for other windows; the first grant that matches allows the call.
  bool granted_somewhere = false;
  for (const Grant& g : table) {
    if (g.group != group || g.operation != operation) continue;
    granted_somewhere = true;
    if (label_matches(g.window_pattern, caller.window_label)) return {};
  }
  // For example, "plugin:app|version" called from window "settings" is refused with:
  // plugin:app|version not allowed on window "settings".
  if (granted_somewhere) {
    return std::unexpected(fmt::format("{} not allowed on window \"{}\"", command, caller.window_label));
  }
  return std::unexpected(fmt::format("{} not allowed: no permission grants it", command));
}

}  // namespace pellora::shell
