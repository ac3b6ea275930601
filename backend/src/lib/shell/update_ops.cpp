// The updater's shell operations: the check, and the download and installation
// whose progress goes to the message channel the page passed with the call.
#include <fmt/format.h>

#include "commands/args.hpp"
#include "shell/app_config.hpp"
#include "shell/build_config.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_state.hpp"
#include "shell/updater/update_service.hpp"

namespace pellora::shell {
namespace {

// Sends the download's messages to one channel of the page that started it;
// a page loaded since then has channels of its own and hears nothing.
class ChannelProgress : public updater::DownloadProgress {
 public:
  ChannelProgress(std::weak_ptr<ShellState> shell, std::uint64_t channel, std::uint64_t page)
      : shell_(std::move(shell)), channel_(channel), page_(page) {}

  void started(std::optional<std::uint64_t> content_length) override {
    send(updater::started_message(content_length));
  }
  void received(std::uint64_t bytes) override { send(updater::progress_message(bytes)); }
  void finished() override { send(updater::finished_message()); }

 private:
  void send(const std::string& message) {
    auto script = channel_script(channel_, message);
    if (!script) return;
    post_to_main([shell = shell_, page = page_, script = std::move(*script)] {
      auto state = shell.lock();
      if (state && state->page_generation == page) run_script(*state, script);
    });
  }

  std::weak_ptr<ShellState> shell_;
  std::uint64_t channel_;
  std::uint64_t page_;
};

void download_and_install(ShellState& st, const nlohmann::json& args, const commands::Reply& reply) {
  static const std::vector<commands::ArgSpec> specs = {{"rid", commands::ArgType::U64},
                                                       {"onEvent", commands::ArgType::U64}};
  auto read = commands::read_args("download_and_install", specs, args);
  if (!read) return reply.err(read.error());
  auto progress = std::make_shared<ChannelProgress>(st.weak_from_this(), read->u64(1), st.page_generation);
  st.updater->download_and_install(read->u64(0), std::move(progress), reply);
}

}  // namespace

std::unique_ptr<updater::UpdateService> make_update_service(const ShellState& st) {
  const UpdaterConfig& config = st.context.config.updater;
  updater::UpdaterSettings settings;
  settings.endpoint = config.endpoints.empty() ? std::string() : config.endpoints.front();
  settings.pubkey = config.pubkey;
  settings.current_version = std::string(app_version);
  settings.target = std::string(updater::current_target());
  // The file the restart starts is the one an update replaces.
  settings.executable = st.builder.options.executable;
  settings.launcher = std::string(build::privilege_launcher);
  return std::make_unique<updater::UpdateService>(std::move(settings), *st.runtime);
}

void handle_updater_operation(ShellState& st, std::string_view op, const nlohmann::json& args,
                              const commands::Reply& reply) {
  if (op == "check") return st.updater->check(reply);
  if (op == "download_and_install") return download_and_install(st, args, reply);
  // Downloading and installing in two calls is granted but never used by the
  // page; the one call does both.
  reply.err(fmt::format("plugin:updater|{} is not available in this application", op));
}

}  // namespace pellora::shell
