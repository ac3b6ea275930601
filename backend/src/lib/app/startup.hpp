// The start-up sequence: the steps in their fixed order, the application
// context built on a named thread with an 8 MiB stack, and the three start-up
// failures with exit status 101. The steps themselves are supplied by the
// caller, so the order and the failures are tested without a display.
#pragma once

#include <cstddef>
#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.hpp"
#include "state/scan_state.hpp"

namespace pellora::app {

inline constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;
inline constexpr int startup_failure_status = 101;

enum class Plugin { Dialog, Updater, Process };

// What start-up drives, in this order. build_context runs on the start-up
// thread; everything else on the calling (main) thread.
class StartupSteps {
 public:
  virtual ~StartupSteps() = default;
  virtual void create_builder() = 0;
  virtual void register_plugin(Plugin plugin) = 0;
  virtual void register_state(std::shared_ptr<state::ScanState> state) = 0;
  virtual void install_setup() = 0;
  virtual void install_dispatcher() = 0;
  virtual AppContext build_context(shell::AssetSet assets) = 0;
  // Builds the application and its window; the text describes a failure.
  virtual std::expected<void, std::string> build_application(AppContext context) = 0;
  // Runs until the user quits; returns the exit status.
  virtual int run_event_loop() = 0;
};

// Runs body on a new thread with the given stack size and name and waits for
// it; the error is the errno value when the thread cannot be created.
using ThreadRunner = std::function<std::expected<void, int>(std::size_t stack_size, std::string_view name,
                                                            std::function<void()> body)>;
std::expected<void, int> run_on_thread(std::size_t stack_size, std::string_view name, std::function<void()> body);

// Performs start-up and returns the process's exit status; failures are
// reported on err.
int run_startup(StartupSteps& steps, shell::AssetSet assets, const ThreadRunner& runner, std::FILE* err);

}  // namespace pellora::app
