#include "app/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "account/usage_ping.hpp"
#include "app/startup.hpp"
#include "commands/dispatch.hpp"
#include "shell/application.hpp"
#include "shell/build_config.hpp"
#include "shell/updater/install_step.hpp"

namespace pellora::app {
namespace {

// The real steps: the shell's builder collects what start-up registers, then
// builds the GTK application from it.
class ShellStartup : public StartupSteps {
 public:
  explicit ShellStartup(shell::ShellOptions options) : options_(std::move(options)) {}

  void create_builder() override { builder_ = shell::ShellBuilder{options_, {}, {}, {}, {}}; }
  void register_plugin(Plugin plugin) override {
    switch (plugin) {
      case Plugin::Dialog: builder_.plugins.insert("dialog"); break;
      case Plugin::Updater: builder_.plugins.insert("updater"); break;
      case Plugin::Process: builder_.plugins.insert("process"); break;
    }
  }
  void register_state(std::shared_ptr<state::ScanState> state) override { builder_.state = std::move(state); }
  void install_setup() override {
    builder_.setup = [] { return std::expected<void, std::string>{}; };
  }
  void install_dispatcher() override {
    builder_.dispatcher = [](commands::Call call, commands::CommandEnv& env) {
      commands::dispatch_or_reject(std::move(call), env);
    };
    builder_.usage_ping = std::make_shared<account::PingTarget>(account::production_ping());
  }
  AppContext build_context(shell::AssetSet assets) override { return build_app_context(std::move(assets)); }
  std::expected<void, std::string> build_application(AppContext context) override {
    auto app = shell::Application::build(std::move(builder_), std::move(context));
    if (!app) return std::unexpected(app.error());
    app_ = std::move(*app);
    return {};
  }
  int run_event_loop() override { return app_->run(); }

 private:
  shell::ShellOptions options_;
  shell::ShellBuilder builder_;
  std::unique_ptr<shell::Application> app_;
};

// The process's own arguments; run() takes none, so they are read back from
// the kernel.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace

void run() {
  shell::ShellOptions options;
  options.argv = own_arguments();
  std::error_code ec;
  options.executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // Started as root to install an update: that alone, and nothing of the window.
  if (options.argv.size() >= 2 && options.argv[1] == shell::updater::install_step_option) {
    const shell::updater::InstallStep step{options.executable, shell::build::update_pubkey, STDIN_FILENO};
    std::_Exit(shell::updater::install_step_main(step, std::span(options.argv).subspan(2), STDOUT_FILENO));
  }
  for (std::size_t i = 1; i < options.argv.size(); ++i) {
    if (options.argv[i] == "--automation") options.automation = true;
  }
  ShellStartup steps(std::move(options));
  const int status = run_startup(steps, shell::embedded_asset_set(), run_on_thread, stderr);
  // Quitting does not wait for a running command or its threads: the user
  // asked to leave, and nothing is saved on the way out.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace pellora::app
