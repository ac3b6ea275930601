// The vendor-service and sign-in token commands as the command table calls them.
#pragma once

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::account {

// The whole upload runs on the calling thread, one of the network lane; transfer
// failures are inside the result, so only bad arguments (checked before) reject.
void archive_to_drive_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Replies with the port of a new sign-in listener, which replaces the earlier
// one; its callback goes to every listener of the application as
// `browser-auth-callback`.
void start_auth_loopback_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Replies null at once and queues the ping to the environment's target on the
// runtime's usage-ping lane (none without a target).
void send_telemetry_ping_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

// The sign-in token in the desktop's credential store: the page keeps it there
// between runs, never in its own storage. The token text, or null when none
// is stored.
void get_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Args: `token`. Creates the item or replaces its token; null.
void set_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Removes the item; null, also when there was none.
void clear_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

}  // namespace pellora::account
