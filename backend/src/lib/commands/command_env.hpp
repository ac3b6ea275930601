// What commands get besides their call: the shared state, the task runtime and
// the operating-system services, all owned by whoever runs the dispatcher.
#pragma once

#include <memory>

#include "state/scan_state.hpp"

namespace pellora::platform {
struct Services;
}

namespace pellora::commands {

class TaskRuntime;

struct CommandEnv {
  std::shared_ptr<state::ScanState> state;
  TaskRuntime* runtime = nullptr;
  // File manager, opener, Trash, mounts, ...; null where a host has none.
  std::shared_ptr<platform::Services> services;
};

}  // namespace pellora::commands
