// The shell's state shared by its parts (window, asset scheme, bridge, shell
// operations). Touched on the main thread only, except through PageEvents.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <webkit2/webkit2.h>

#include "app/app_context.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"
#include "commands/task_runtime.hpp"
#include "shell/application.hpp"
#include "shell/bridge_text.hpp"
#include "shell/command_queue.hpp"
#include "shell/event_batch.hpp"
#include "shell/handover_file.hpp"
#include "shell/updater/update_service.hpp"

namespace pellora::shell {

struct ShellState;

// Events for the page, from any thread: dropped unless the page listens to the
// name, otherwise delivered as scripts through the main context, those of one
// interval together (event_batch.hpp).
class PageEvents : public commands::EventSink {
 public:
  explicit PageEvents(std::weak_ptr<ShellState> shell) : shell_(std::move(shell)) {}
  void emit(std::string_view event, std::string payload_json) override;
  void listen(const std::string& name);
  void unlisten(const std::string& name);
  // A new document: no subscriptions, nothing left to deliver.
  void clear();
  // Delivers the events batched so far at once (main thread). Called before a
  // reply goes to the page, so a command's events arrive before its answer.
  void flush();

 private:
  std::weak_ptr<ShellState> shell_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> listened_;
  EventBatch batch_;
};

struct ShellState : std::enable_shared_from_this<ShellState> {
  ShellBuilder builder;
  app::AppContext context;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // null once the window is gone
  WebKitWebContext* web_context = nullptr;
  std::unique_ptr<commands::TaskRuntime> runtime;
  commands::CommandEnv env;
  std::unique_ptr<CommandQueue> queue;
  std::shared_ptr<PageEvents> events;
  std::map<std::uint64_t, std::string> listeners;  // listener id -> event name
  std::uint64_t next_listener = 1;
  // Counts the documents the view has shown, so work started by one page
  // never talks to the next: a reply handed over as a file goes only to the
  // document that asked for it.
  std::uint64_t page_generation = 0;
  std::unique_ptr<updater::UpdateService> updater;  // null unless the plugin is registered
  // The web process's extension that receives handed-over replies is loaded.
  // Read by the threads that answer calls.
  std::atomic<bool> handover_ready{false};
  std::uint64_t next_handover = 1;
};

// Registers the application's scheme on the web context.
void register_asset_scheme(ShellState& state);
// Runs one shell operation ("plugin:group|op") for a page of the app's origin.
void handle_shell_operation(ShellState& state, const BridgeMessage& message, const commands::Reply& reply);
// The self-updater with the build's settings.
std::unique_ptr<updater::UpdateService> make_update_service(const ShellState& state);
// Runs one operation of the updater plugin ("check", ...).
void handle_updater_operation(ShellState& state, std::string_view op, const nlohmann::json& args,
                              const commands::Reply& reply);
// Connects the navigation and new-window policy to the view.
void install_navigation_policy(ShellState& state);
// Points the web context at the extension that receives handed-over replies
// (before the view exists), then follows whether it is loaded.
void configure_handover_extension(ShellState& state);
void watch_handover_extension(ShellState& state, gpointer handle);
// Sends a reply's memory file to the page and returns the bridge reply that
// names it; nullopt when the asking document is gone or cannot receive files.
std::optional<std::string> hand_over(ShellState& state, std::uint64_t page, HandoverFile file);
// Runs a script in the page shown, if the view still exists (main thread).
void run_script(ShellState& state, std::string_view script);
// Opens a web address in the user's browser (a child process, no shell).
void open_in_browser(const std::string& uri);

}  // namespace pellora::shell
