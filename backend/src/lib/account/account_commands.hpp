// The vendor-service commands as the command table calls them.
#pragma once

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::account {

// The whole upload runs on the calling thread; transfer failures are inside
// the result, so only bad arguments (checked before) reject.
void archive_to_drive_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Replies with the listener's port; its callback goes to every listener of
// the application as `browser-auth-callback`.
void start_auth_loopback_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Replies null at once; the ping runs on its own thread.
void send_telemetry_ping_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

}  // namespace pellora::account
