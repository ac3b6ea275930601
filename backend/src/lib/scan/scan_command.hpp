// The `scan` command: folder test, stop-flag handling, the walk on a blocking
// thread, result assembly and the bucket map hand-over.
#pragma once

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::scan {

void scan_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

}  // namespace pellora::scan
