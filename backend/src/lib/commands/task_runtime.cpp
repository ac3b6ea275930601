#include "commands/task_runtime.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>

#include <fmt/format.h>

namespace pellora::commands {

// A queue served by threads. Fixed pools start all their threads at once;
// elastic pools start a thread whenever a job finds none idle, up to a limit,
// and keep it for later jobs.
struct TaskRuntime::Pool {
  Pool(std::size_t max_threads, bool elastic_pool, const char* thread_name = nullptr)
      : limit(max_threads), elastic(elastic_pool), name(thread_name) {
    if (!elastic) {
      for (std::size_t i = 0; i < limit; ++i) start_thread();
    }
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads) t.join();
  }

  void push(Job job) {
    std::unique_lock lock(mutex);
    queue.push_back(std::move(job));
    if (elastic && idle < queue.size() && threads.size() < limit) start_thread();
    lock.unlock();
    wake.notify_one();
  }

  // Called with the mutex held (or before any thread runs).
  void start_thread() {
    threads.emplace_back([this] { serve(); });
  }

  void serve() {
    if (name != nullptr) pthread_setname_np(pthread_self(), name);
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      --idle;
      if (queue.empty()) return;  // stopping, and nothing left to run
      Job job = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      try {
        job();
      } catch (...) {
        // Jobs answer their own calls; an escaping exception is a bug that
        // must not take the pool down with it.
      }
      lock.lock();
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  std::size_t limit;
  bool elastic;
  const char* name;  // for the system's thread list; null: unnamed
  bool stopping = false;
};

// Looks at the shared cancel flag of every stoppable run every few hundredths
// of a second, and only while there are such runs: cancel_scan is a plain
// store that wakes nobody.
class TaskRuntime::StopWatcher {
 public:
  // `answer` hands an answer to the task workers.
  explicit StopWatcher(std::function<void(Job)> answer) : answer_(std::move(answer)), thread_([this] { serve(); }) {}
  ~StopWatcher() { stop(); }
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

  void watch(std::shared_ptr<StoppableRun> run, Job on_stop) {
    {
      std::lock_guard lock(mutex_);
      runs_.push_back({std::move(run), std::move(on_stop)});
    }
    wake_.notify_all();
  }

  void forget(const StoppableRun* run) {
    std::lock_guard lock(mutex_);
    std::erase_if(runs_, [run](const Watched& w) { return w.run.get() == run; });
  }

  // Answers nothing more; forget() still works.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{20};

  struct Watched {
    std::shared_ptr<StoppableRun> run;
    Job on_stop;
  };

  void serve() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (runs_.empty()) {
        wake_.wait(lock, [this] { return stopping_ || !runs_.empty(); });
        continue;
      }
      wake_.wait_for(lock, kInterval, [this] { return stopping_; });
      std::vector<Job> answers;
      std::erase_if(runs_, [&answers](Watched& w) {
        if (!w.run->observe_stop()) return false;
        answers.push_back(std::move(w.on_stop));
        return true;
      });
      lock.unlock();
      for (Job& answer : answers) answer_(std::move(answer));
      lock.lock();
    }
  }

  std::function<void(Job)> answer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Watched> runs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

TaskRuntime::TaskRuntime(std::size_t task_workers, std::size_t max_blocking_threads)
    : tasks_(std::make_unique<Pool>(task_workers, false)),
      blocking_(std::make_unique<Pool>(max_blocking_threads, true)),
      watcher_(std::make_unique<StopWatcher>([this](Job answer) { spawn(std::move(answer)); })),
      lanes_{std::make_unique<Pool>(1, true, "keyring lane"), std::make_unique<Pool>(1, true, "sign-in lane"),
             std::make_unique<Pool>(kNetworkLaneWidth, true, "network lane"),
             std::make_unique<Pool>(1, true, "usage ping")} {}

TaskRuntime::~TaskRuntime() {
  // Lane jobs answer their calls themselves and use nothing of the runtime.
  for (auto& lane : lanes_) lane.reset();
  // Blocking work finishes first: its continuations go to the task pool and
  // tell the watcher their runs are over. The watcher stops answering before
  // the task pool goes, since a run stopped while its continuation still
  // waits in the queue would otherwise be answered into a pool being torn
  // down; it is kept until then for those continuations to call.
  blocking_.reset();
  watcher_->stop();
  tasks_.reset();
  watcher_.reset();
}

void TaskRuntime::watch(std::shared_ptr<StoppableRun> run, Job on_stop) {
  watcher_->watch(std::move(run), std::move(on_stop));
}

void TaskRuntime::forget(const StoppableRun* run) { watcher_->forget(run); }

void TaskRuntime::spawn(Job task) { tasks_->push(std::move(task)); }

void TaskRuntime::run_on(Lane lane, Job job) { lanes_[static_cast<std::size_t>(lane)]->push(std::move(job)); }

void TaskRuntime::run_blocking(Job job) { blocking_->push(std::move(job)); }

std::string TaskRuntime::panic_text(std::string_view task, std::exception_ptr error) {
  static std::atomic<unsigned> next_id{1};
  const unsigned id = next_id.fetch_add(1);
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return fmt::format("task {} ({}) panicked with message \"{}\"", id, task, e.what());
  } catch (...) {
  }
  return fmt::format("task {} ({}) panicked", id, task);
}

}  // namespace pellora::commands
