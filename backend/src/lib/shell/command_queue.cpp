#include "shell/command_queue.hpp"

#include <pthread.h>

namespace pellora::shell {

CommandQueue::CommandQueue(Dispatch dispatch) : dispatch_(std::move(dispatch)), thread_([this] { serve(); }) {}

CommandQueue::~CommandQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CommandQueue::push(commands::Call call) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
  }
  wake_.notify_one();
}

void CommandQueue::serve() {
  pthread_setname_np(pthread_self(), "commands");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    commands::Call call = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // The dispatcher answers every call (unknown names included) and catches
    // what handlers throw; nothing may end this thread.
    try {
      dispatch_(std::move(call));
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace pellora::shell
