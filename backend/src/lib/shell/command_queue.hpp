// The command thread: every call of a system command, in call order, served by
// one thread, so a long synchronous command (a large deletion) never blocks the
// window while answers keep their call order. The dispatcher hands what waits
// on the network, a prompt or the browser on to the runtime's lanes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/call.hpp"

namespace pellora::shell {

class CommandQueue {
 public:
  using Dispatch = std::function<void(commands::Call)>;

  explicit CommandQueue(Dispatch dispatch);
  // Serves what is queued, then stops. The application never gets here: it
  // quits without waiting for a running command.
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  void push(commands::Call call);

 private:
  void serve();

  Dispatch dispatch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<commands::Call> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pellora::shell
