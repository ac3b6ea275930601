// The file-action commands as the command table calls them: arguments in,
// one JSON reply or rejection out. All run on the calling thread.
#pragma once

#include <string>

#include "actions/deletion.hpp"
#include "actions/system_actions.hpp"
#include "actions/volumes.hpp"
#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::actions {

void reveal_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void open_url_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void open_file_access_settings_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void file_access_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void list_drives_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void disk_usage_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void delete_to_trash_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void delete_permanent_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
void clear_bucket_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

// Reply records, keys in their declared order.
std::string to_json(const FileAccess& access);
std::string to_json(const std::optional<DiskUsage>& usage);
std::string to_json(const DeleteResult& result);
std::string to_json(const ClearResult& result);
std::string drives_json(const std::vector<std::string>& drives);

}  // namespace pellora::actions
