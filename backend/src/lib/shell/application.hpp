// The desktop shell: builds the GTK window with its web view from the start-up
// record and runs the event loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "state/scan_state.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::shell {

struct ShellOptions {
  // Lets WebKitWebDriver drive the window (end-to-end tests).
  bool automation = false;
  // The process's own arguments and executable path, for restarting it.
  std::vector<std::string> argv;
  std::string executable;
};

// What start-up registers before the application is built.
struct ShellBuilder {
  ShellOptions options;
  std::set<std::string> plugins;  // "dialog", "updater", "process"
  std::shared_ptr<state::ScanState> state;
  std::function<std::expected<void, std::string>()> setup;
  std::function<void(commands::Call, commands::CommandEnv&)> dispatcher;
  // Handed to the commands with the rest of their environment.
  std::shared_ptr<const account::PingTarget> usage_ping = nullptr;
};

struct ShellState;

class Application {
 public:
  // Opens the display and the window and loads the page; the text describes
  // a failure (no display, ...).
  static std::expected<std::unique_ptr<Application>, std::string> build(ShellBuilder builder,
                                                                         app::AppContext context);
  // Runs the event loop until the user quits; returns the exit status.
  int run();

 private:
  explicit Application(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}
  std::shared_ptr<ShellState> state_;
};

}  // namespace pellora::shell
