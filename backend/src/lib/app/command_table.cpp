/*
 * Holds the one table of commands the page may call. Each row pairs a command name with its
 * argument keys and types in reading order, the lane or thread it runs on, and its handler.
 * Dispatch finds commands through command_table(), which exposes the table as a span.
 */
#include "commands/table.hpp"

#include "account/account_commands.hpp"
#include "actions/action_commands.hpp"
#include "state/scan_state.hpp"
#include "dupes/find_duplicates_command.hpp"
#include "scan/scan_command.hpp"

namespace pellora::commands {
namespace {

void cancel_scan(const Args&, Call& call, CommandEnv& env) {
  // A plain store: the running work sees it at its next poll; nothing waits.
  state::request_cancel(*env.state->cancel);
  // The cancel call is answered at once with null, however long the running work takes to notice
  // the request.
  call.reply.ok_null();
}

// A function-local static, so the table is built on first use and then shared. The order of a
// row's keys is the position handlers read from Args, e.g. archive_to_drive reads token at 0 and
// folderId at 3.
const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table = {
      {"scan", {{"path", ArgType::Text}}, RunsOn::Task, &scan::scan_command},
      {"cancel_scan", {}, RunsOn::CallingThread, &cancel_scan},
      {"find_duplicates", {{"path", ArgType::Text}, {"minSize", ArgType::OptionalU64}}, RunsOn::Task,
       &dupes::find_duplicates_command},
      {"reveal", {{"path", ArgType::Text}}, RunsOn::CallingThread, &actions::reveal_command},
      {"open_url", {{"url", ArgType::Text}}, RunsOn::CallingThread, &actions::open_url_command},
      {"open_file_access_settings", {}, RunsOn::CallingThread, &actions::open_file_access_settings_command},
      {"file_access", {}, RunsOn::CallingThread, &actions::file_access_command},
      {"list_drives", {}, RunsOn::CallingThread, &actions::list_drives_command},
      {"disk_usage", {{"path", ArgType::Text}}, RunsOn::CallingThread, &actions::disk_usage_command},
      {"delete_to_trash", {{"paths", ArgType::TextList}}, RunsOn::CallingThread, &actions::delete_to_trash_command},
      {"delete_permanent", {{"paths", ArgType::TextList}}, RunsOn::CallingThread,
       &actions::delete_permanent_command},
      {"clear_bucket", {{"key", ArgType::Text}}, RunsOn::CallingThread, &actions::clear_bucket_command},
      {"archive_to_drive",
       {{"token", ArgType::Text}, {"path", ArgType::Text}, {"name", ArgType::Text}, {"folderId", ArgType::OptionalText}},
       RunsOn::NetworkLane, &account::archive_to_drive_command},
      {"start_auth_loopback", {}, RunsOn::SignInLane, &account::start_auth_loopback_command},
      {"send_telemetry_ping", {}, RunsOn::CallingThread, &account::send_telemetry_ping_command},
      {"get_auth_token", {}, RunsOn::KeyringLane, &account::get_auth_token_command},
      {"set_auth_token", {{"token", ArgType::Text}}, RunsOn::KeyringLane, &account::set_auth_token_command},
      {"clear_auth_token", {}, RunsOn::KeyringLane, &account::clear_auth_token_command},
  };
  return table;
}

}  // namespace

// The span views the static vector, so it stays valid for the life of the process.
std::span<const CommandRow> command_table() { return rows(); }


}  // namespace pellora::commands
