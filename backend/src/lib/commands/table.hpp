// The command table: every system command as one row of data (name, argument
// readers in reading order, where it runs, its handler).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::commands {

enum class RunsOn {
  CallingThread,  // short commands: answered before the dispatcher returns
  Task,           // long commands: handed to a task on the runtime at once
};

// A handler reads its already-checked arguments and answers through call.reply,
// now or later. It may throw only on a bug; the dispatcher then rejects.
using Handler = void (*)(const Args& args, Call& call, CommandEnv& env);

struct CommandRow {
  std::string_view name;
  std::vector<ArgSpec> args;
  RunsOn runs_on;
  Handler handler;
};

std::span<const CommandRow> command_table();

}  // namespace pellora::commands
