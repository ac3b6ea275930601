#include "account/account_commands.hpp"

#include <memory>

#include "account/archive_command.hpp"
#include "account/auth_listener.hpp"
#include "account/usage_ping.hpp"
#include "client_core/transfer.hpp"
#include "commands/task_runtime.hpp"
#include "json/json_writer.hpp"

namespace pellora::account {

void archive_to_drive_command(const commands::Args& args, commands::Call& call, commands::CommandEnv&) {
  namespace cc = plv::client_core;
  const auto outcome =
      cc::upload_file(cc::CoreConfig::prod(), args.text(0), args.text(1), args.text(2), args.optional_text(3), {});
  call.reply.ok(archive_result_json(outcome));
}

void start_auth_loopback_command(const commands::Args&, commands::Call& call, commands::CommandEnv&) {
  // The application's one sign-in listener.
  static SignInSlot slot;
  std::shared_ptr<commands::EventSink> app = call.app;
  auto port = slot.start([app](std::string url) {
    if (!app) return;
    json::JsonWriter payload;
    payload.string(url);
    app->emit("browser-auth-callback", payload.take());
  });
  if (!port) {
    call.reply.err(port.error());
    return;
  }
  call.reply.ok(std::to_string(*port));
}

void send_telemetry_ping_command(const commands::Args&, commands::Call& call, commands::CommandEnv& env) {
  // Nothing waits for the ping's outcome, which is never reported: the call
  // is answered here, and the ping goes to a lane of its own, where neither
  // held uploads delay it nor it an upload.
  call.reply.ok_null();
  if (std::shared_ptr<const PingTarget> target = env.usage_ping) {
    env.runtime->run_on(commands::TaskRuntime::Lane::UsagePing, [target] { send_usage_ping(*target); });
  }
}

}  // namespace pellora::account
