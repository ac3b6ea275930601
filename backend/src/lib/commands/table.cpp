#include "commands/table.hpp"

#include "app/scan_state.hpp"
#include "dupes/find_duplicates_command.hpp"
#include "scan/scan_command.hpp"

namespace pellora::commands {
namespace {

void cancel_scan(const Args&, Call& call, CommandEnv& env) {
  // A plain store: the running work sees it at its next poll; nothing waits.
  app::request_cancel(*env.state->cancel);
  call.reply.ok_null();
}

const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table = {
      {"scan", {{"path", ArgType::Text}}, RunsOn::Task, &scan::scan_command},
      {"cancel_scan", {}, RunsOn::CallingThread, &cancel_scan},
      {"find_duplicates", {{"path", ArgType::Text}, {"minSize", ArgType::OptionalU64}}, RunsOn::Task,
       &dupes::find_duplicates_command},
  };
  return table;
}

}  // namespace

std::span<const CommandRow> command_table() { return rows(); }


}  // namespace pellora::commands
