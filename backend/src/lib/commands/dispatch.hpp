// The one entry point for calls of the system's own commands.
#pragma once

#include <span>

#include "commands/call.hpp"
#include "commands/command_env.hpp"
#include "commands/table.hpp"

namespace pellora::commands {

// True when the name is a command: the call is then answered, now or from a
// task. False for any other name, and nothing is answered.
bool dispatch_command(Call call, CommandEnv& env);

// The same over a given table (tests use their own rows).
bool dispatch_in(std::span<const CommandRow> table, Call call, CommandEnv& env);
void dispatch_or_reject_in(std::span<const CommandRow> table, Call call, CommandEnv& env);

// What the shell does with every call: dispatch it, or reject an unknown name
// with "Command <name> not found".
void dispatch_or_reject(Call call, CommandEnv& env);

}  // namespace pellora::commands
