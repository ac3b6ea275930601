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

// Where a command runs. Short ones run on the dispatching thread, one after
// another in call order; a command that waits on the network, a prompt or the
// browser goes to a lane of the runtime, where it holds up no other command.
enum class RunsOn {
  CallingThread,  // short commands: answered before the dispatcher returns
  Task,           // long file-system work: handed to a task on the runtime at once
  KeyringLane,    // the credential store, whose unlock prompt may wait for the user; in call order
  SignInLane,     // the browser sign-in listener; in call order, so the newest attempt's listener is the one left
  NetworkLane,    // uploads, side by side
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
