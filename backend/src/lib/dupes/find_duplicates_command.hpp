// The `find_duplicates` command: folder test, stop-flag handling, the search on
// a blocking thread, dupe-progress events and the reply.
#pragma once

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/command_env.hpp"

namespace pellora::dupes {

// Arguments in reading order: `path` (text), `minSize` (optional u64).
void find_duplicates_command(const commands::Args& args, commands::Call& call, commands::CommandEnv& env);

}  // namespace pellora::dupes
