/*
 * Binds the generic dispatch routines to this application's command table, passing each call on
 * unchanged.
 */
#include "commands/dispatch.hpp"

namespace pellora::commands {

bool dispatch_command(Call call, CommandEnv& env) { return dispatch_in(command_table(), std::move(call), env); }

void dispatch_or_reject(Call call, CommandEnv& env) { dispatch_or_reject_in(command_table(), std::move(call), env); }

}  // namespace pellora::commands
