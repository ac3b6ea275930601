// What commands get besides their call: the shared state, the task runtime,
// the operating-system services and the usage ping's target, all owned by
// whoever runs the dispatcher.
#pragma once

#include <memory>

#include "state/scan_state.hpp"

namespace pellora::platform {
struct Services;
}

namespace pellora::account {
struct PingTarget;
}

namespace pellora::commands {

class TaskRuntime;

struct CommandEnv {
  std::shared_ptr<state::ScanState> state;
  TaskRuntime* runtime = nullptr;
  // File manager, opener, Trash, mounts, ...; null where a host has none.
  std::shared_ptr<platform::Services> services;
  // Where the usage ping goes and where the installation's identifier is
  // kept; null: no ping is sent (a host without one, a test that does not
  // give its own server and folders).
  std::shared_ptr<const account::PingTarget> usage_ping = nullptr;
};

}  // namespace pellora::commands
