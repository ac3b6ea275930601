/*
 * Finds a call's row in a command table by name, checks its arguments and runs its handler where
 * the row says: at once, or on a runtime worker or lane. dispatch_in answers nothing for an
 * unknown name; dispatch_or_reject_in then rejects it.
 */
#include "commands/dispatch.hpp"

#include "commands/task_runtime.hpp"

namespace pellora::commands {
namespace {

// Reads the arguments and runs the body; a body that throws is a bug, and the
// call is then rejected with the exception's description.
void run_row(const CommandRow& row, Call& call, CommandEnv& env, std::string_view task_name) {
  // A failed argument check rejects with the reader's text, and the handler never runs.
  auto args = read_args(row.name, row.args, call.args);
  if (!args) {
    call.reply.err(std::move(args.error()));
    return;
  }
  try {
    row.handler(*args, call, env);
  } catch (...) {
    call.reply.err(TaskRuntime::panic_text(task_name, std::current_exception()));
  }
}

}  // namespace

bool dispatch_in(std::span<const CommandRow> table, Call call, CommandEnv& env) {
  const CommandRow* row = nullptr;
  for (const CommandRow& candidate : table) {
    if (candidate.name == call.name) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) return false;
  // The job owns the call, but it points at the table row and refers to env, so both must outlive
  // any queued job.
  auto job = [row, call = std::move(call), &env]() mutable { run_row(*row, call, env, row->name); };
  switch (row->runs_on) {
    case RunsOn::CallingThread:
      job();
      break;
    case RunsOn::Task:
      env.runtime->spawn(std::move(job));
      break;
    case RunsOn::KeyringLane:
      env.runtime->run_on(TaskRuntime::Lane::Keyring, std::move(job));
      break;
    case RunsOn::SignInLane:
      env.runtime->run_on(TaskRuntime::Lane::SignIn, std::move(job));
      break;
    case RunsOn::NetworkLane:
      env.runtime->run_on(TaskRuntime::Lane::Network, std::move(job));
      break;
  }
  return true;
}

void dispatch_or_reject_in(std::span<const CommandRow> table, Call call, CommandEnv& env) {
  // Copied before the call is moved away; Reply copies share one answer.
  Reply reply = call.reply;
  std::string name = call.name;
  if (!dispatch_in(table, std::move(call), env)) {
    reply.err("Command " + name + " not found");
  }
}

}  // namespace pellora::commands
