// The sign-in token commands: the page keeps its token in the desktop's
// credential store through these, never in its own storage.
#pragma once

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::account {

// The token text, or null when none is stored.
void get_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Args: `token`. Creates the item or replaces its token; null.
void set_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);
// Removes the item; null, also when there was none.
void clear_auth_token_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

}  // namespace pellora::account
