// What may load in the window: only the application's own pages. Links to
// other addresses that the user follows or that ask for a new window open in
// the user's browser; everything else (a dropped file, a script redirect) is
// ignored.
#include <array>

#include "shell/origin.hpp"
#include "shell/shell_state.hpp"

namespace pellora::shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const ShellState& st = **static_cast<std::shared_ptr<ShellState>*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: use it

  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* raw = webkit_uri_request_get_uri(request);
  const std::string uri = raw != nullptr ? raw : "";
  const auto& own = st.context.config.own_origins;

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(uri, own)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if ((link || new_window) && is_web_address(uri)) {
    open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The end-to-end tests load outside pages through the driver to prove that
  // such pages get no bridge; a normal run never loads them.
  if (st.builder.options.automation && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_web_address(uri) || uri == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open asks for a new view; there is only one window, so web
// addresses go to the browser and nothing is created.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* raw = webkit_uri_request_get_uri(request);
  if (raw != nullptr && is_web_address(raw)) open_in_browser(raw);
  return nullptr;
}

}  // namespace

void install_navigation_policy(ShellState& state) {
  auto* handle = new std::shared_ptr<ShellState>(state.shared_from_this());
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), handle);
  g_signal_connect(state.view, "create", G_CALLBACK(on_create), handle);
}

void open_in_browser(const std::string& uri) {
  // The URL goes to the desktop's handler as one argument: no shell parses it.
  std::array<gchar*, 3> argv = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(uri.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, &error)) {
    // Nothing to show the user: a link that cannot open does nothing.
    g_clear_error(&error);
  }
}

}  // namespace pellora::shell
