// Stopping a search from another thread: during collection, and through
// cancel_scan while the command's full pass runs.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <tbb/global_control.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/dispatch.hpp"
#include "commands/task_runtime.hpp"
#include "dupes/collect.hpp"
#include "support/mount_namespace.hpp"
#include "support/recording_call.hpp"
#include "support/test_mounts.hpp"
#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

using testing::pattern_bytes;
using testing::RecordingResponder;
using testing::TempTree;

TEST(CollectFiles, AStopFromAnotherThreadEndsCollectionWithinFewEntries) {
  TempTree tree;
  constexpr int kFolders = 100;
  constexpr int kFiles = 300;
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFiles; ++f) tree.file("d" + std::to_string(d) + "/f" + std::to_string(f), "");
  }
  // Another thread sets the flag as soon as the walk opens its first subfolder.
  const int in = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(in, 0);
  for (int d = 0; d < kFolders; ++d) {
    ASSERT_GE(::inotify_add_watch(in, tree.path("d" + std::to_string(d)).c_str(), IN_OPEN), 0);
  }
  state::CancelFlag cancel{false};
  std::thread stopper([&] {
    alignas(inotify_event) char buf[4096];
    if (::read(in, buf, sizeof buf) > 0) state::request_cancel(cancel);
  });
  std::vector<DupCandidate> out;
  collect_files(tree.root(), cancel, out);
  stopper.join();
  ::close(in);
  EXPECT_TRUE(state::is_cancelled(cancel));
  EXPECT_LT(out.size(), static_cast<std::size_t>(kFolders * kFiles / 2));
}

// Records events; on the first one matching `trigger`, has the page thread
// call cancel_scan and returns only once that call has been answered. The
// test's own thread starts and joins the page thread.
class CancellingSink : public commands::EventSink {
 public:
  CancellingSink(std::string trigger, commands::CommandEnv& env)
      : trigger_(std::move(trigger)), page_([this, &env] { page(env); }) {}
  ~CancellingSink() override { finish(); }

  void emit(std::string_view event, std::string payload) override {
    std::unique_lock lock(mutex_);
    events_.push_back(payload);
    if (asked_ || event != "dupe-progress" || payload != trigger_) return;
    asked_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return stopped_; });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Ends the page thread; call from the test's thread before looking at results.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    cv_.notify_all();
    if (page_.joinable()) page_.join();
  }

 private:
  void page(commands::CommandEnv& env) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return asked_ || closing_; });
    if (!asked_) return;
    lock.unlock();
    auto responder = std::make_shared<RecordingResponder>();
    commands::dispatch_or_reject(
        {"cancel_scan", nlohmann::json::object(), nullptr, nullptr, commands::Reply(responder)}, env);
    responder->wait();
    lock.lock();
    stopped_ = true;
    cv_.notify_all();
  }

  std::string trigger_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  bool asked_ = false;
  bool stopped_ = false;
  bool closing_ = false;
  std::thread page_;  // last: starts once the members above exist
};

class CancelThroughTheCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // 201 files of one size and one first 64 KiB, all distinct after it. 201
    // is no multiple of 50, so [201,201] can only be the closing event.
    const std::string head = pattern_bytes(65'536, 1);
    for (int i = 0; i < 201; ++i) {
      tree_.file("f" + std::to_string(i), head + pattern_bytes(40'000, static_cast<unsigned>(i + 10)));
    }
  }
  testing::Answer run(const std::shared_ptr<CancellingSink>& sink) {
    auto responder = std::make_shared<RecordingResponder>();
    commands::dispatch_or_reject({"find_duplicates", {{"path", tree_.root()}, {"minSize", 0}}, sink, nullptr,
                                  commands::Reply(responder)},
                                 env_);
    return responder->wait();
  }

  TempTree tree_;
  commands::TaskRuntime runtime_;
  commands::CommandEnv env_{std::make_shared<state::ScanState>(), &runtime_, nullptr};
};

TEST_F(CancelThroughTheCommand, AStopBeforeTheFullPassStartsCountsNothing) {
  auto sink = std::make_shared<CancellingSink>("[0,201]", env_);
  const auto answer = run(sink);
  sink->finish();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "cancelled");
  EXPECT_EQ(sink->events(), std::vector<std::string>{"[0,201]"});
}

TEST_F(CancelThroughTheCommand, AStopDuringTheFullPassSendsNoClosingEvent) {
  // Two workers: the other one keeps hashing while the stop is on its way.
  tbb::global_control two(tbb::global_control::max_allowed_parallelism, 2);
  auto sink = std::make_shared<CancellingSink>("[50,201]", env_);
  const auto answer = run(sink);
  sink->finish();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "cancelled");
  const auto events = sink->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "[0,201]");
  EXPECT_EQ(std::ranges::count(events, "[201,201]"), 0);
  // The flag stays set after the stopped search.
  EXPECT_TRUE(state::is_cancelled(*env_.state->cancel));
}

TEST(CancelOnADeadMount, ACancelIsAnsweredWhileCollectionIsStuck) {
  PELLORA_IN_OWN_MOUNT_NAMESPACE();
  TempTree tree;
  tree.file("a", "x");
  tree.file("b", "x");
  tree.folder("dead");
  testing::StalledMount mount(tree.path("dead"));
  if (!mount.ok()) GTEST_SKIP() << "no FUSE here";
  commands::TaskRuntime runtime;
  commands::CommandEnv env{std::make_shared<state::ScanState>(), &runtime, nullptr};
  auto stuck = std::make_shared<RecordingResponder>();
  commands::dispatch_or_reject({"find_duplicates", {{"path", tree.root()}, {"minSize", 0}}, nullptr, nullptr,
                                commands::Reply(stuck)},
                               env);
  ASSERT_TRUE(mount.wait_for_caller());  // the collection waits on the mount now
  auto cancel = std::make_shared<RecordingResponder>();
  commands::dispatch_or_reject({"cancel_scan", nlohmann::json::object(), nullptr, nullptr, commands::Reply(cancel)},
                               env);
  const auto answer = stuck->wait(std::chrono::seconds(30));
  EXPECT_EQ(answer.text, "cancelled");
  mount.release();
}

}  // namespace
}  // namespace pellora::dupes
