// The parallel passes: results in input order, the periodic progress reports,
// and stopping each pass from another thread.
#include "dupes/passes.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dupes/search.hpp"
#include "progress_log.hpp"
#include "temp_tree.hpp"

namespace pellora::dupes {
namespace {

using testing::pattern_bytes;
using testing::ProgressLog;
using testing::TempTree;
using Pairs = std::vector<ProgressLog::Pair>;

std::vector<DupCandidate> make_files(const TempTree& tree, int count, std::size_t base_size) {
  std::vector<DupCandidate> out;
  for (int i = 0; i < count; ++i) {
    DupCandidate c;
    // Sizes vary so the full pass reorders its work by size.
    c.size = base_size + static_cast<std::size_t>((i * 7919) % 50) * 1000;
    c.path = tree.file("f" + std::to_string(i), pattern_bytes(c.size, static_cast<unsigned>(i)));
    c.name_start = tree.root().size() + 1;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> paths_of(const std::vector<HashedCandidate>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.file.path);
  return out;
}

TEST(Passes, ResultsComeBackInInputOrderWithTheirOwnDigests) {
  TempTree tree;
  auto files = make_files(tree, 300, 66'000);
  // Every third file disappears: the others keep their order.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i % 3 == 1) {
      std::filesystem::remove(files[i].path);
    } else {
      expected.push_back(files[i].path);
    }
  }
  state::CancelFlag cancel{false};
  const SearchRoot root(tree.root());
  const auto prefixed = prefix_pass(root, files, cancel);
  EXPECT_EQ(paths_of(prefixed), expected);
  ProgressLog log;
  const auto full = full_pass(root, files, cancel, [&](auto d, auto t) { log.add(d, t); });
  EXPECT_EQ(paths_of(full), expected);
  std::vector<std::byte> buffer(1 << 20);
  for (const auto& h : full) {
    const fs::Fd fd(::open(h.file.path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(to_hex(h.digest), to_hex(hash_file(fd.get(), h.file.size, buffer).value()));
  }
  auto pairs = log.pairs();
  std::ranges::sort(pairs);
  EXPECT_EQ(pairs, (Pairs{{50, 300}, {100, 300}, {150, 300}, {200, 300}, {250, 300}, {300, 300}}));
}

TEST(Passes, HundredQueuedFilesGiveTheFourEventsFromTheWorkers) {
  TempTree tree;
  // 100 files of one size and one first 64 KiB, in 50 pairs that differ later.
  const std::string head = pattern_bytes(65'536, 1);
  for (int pair = 0; pair < 50; ++pair) {
    const std::string content = head + pattern_bytes(10'000, static_cast<unsigned>(100 + pair));
    tree.file("p" + std::to_string(pair) + "/a", content);
    tree.file("p" + std::to_string(pair) + "/b", content);
  }
  state::CancelFlag cancel{false};
  ProgressLog log;
  const auto groups = search_duplicates(tree.root(), 0, cancel, [&](auto d, auto t) { log.add(d, t); });
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ(groups->size(), 50u);
  const Pairs events = log.pairs();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.front(), (ProgressLog::Pair{0, 100}));
  EXPECT_EQ(events.back(), (ProgressLog::Pair{100, 100}));
  // The two reports from the workers may arrive in either order.
  Pairs middle(events.begin() + 1, events.end() - 1);
  std::ranges::sort(middle);
  EXPECT_EQ(middle, (Pairs{{50, 100}, {100, 100}}));
}

// When the `at`-th file is started, asks another thread to set the flag; that
// file and any started meanwhile finish only after the flag is set. Records
// every step that began while the flag was already set.
class StopFromAnotherThread {
 public:
  StopFromAnotherThread(state::CancelFlag& flag, int at, DigestStep inner)
      : flag_(flag), at_(at), inner_(std::move(inner)), stopper_([this] { stop_when_asked(); }) {}
  ~StopFromAnotherThread() { stopper_.join(); }

  DigestStep step() {
    return [this](const SearchRoot& root, const DupCandidate& f, std::span<std::byte> buffer) {
      if (state::is_cancelled(flag_)) ++started_after_stop_;
      const int n = ++started_;
      auto digest = inner_(root, f, buffer);
      if (n >= at_) {
        // Files started from here on are still being read when the stop comes.
        std::unique_lock lock(mutex_);
        if (n == at_) {
          asked_ = true;
          cv_.notify_all();
        }
        cv_.wait(lock, [this] { return stopped_; });
      }
      return digest;
    };
  }
  int started() const { return started_; }
  int started_after_stop() const { return started_after_stop_; }

 private:
  void stop_when_asked() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return asked_; });
    state::request_cancel(flag_);
    stopped_ = true;
    cv_.notify_all();
  }

  state::CancelFlag& flag_;
  const int at_;
  DigestStep inner_;
  std::atomic<int> started_{0};
  std::atomic<int> started_after_stop_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool asked_ = false;
  bool stopped_ = false;
  std::thread stopper_;
};

TEST(Passes, AStopDuringThePrefixPassPassesOverEveryFileNotStarted) {
  TempTree tree;
  const auto files = make_files(tree, 200, 1'000);
  {
    // One worker: the files after the tenth are never started.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    state::CancelFlag cancel{false};
    StopFromAnotherThread stop(cancel, 10, prefix_digest);
    const auto out = prefix_pass(SearchRoot(tree.root()), files, cancel, stop.step());
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(stop.started(), 10);
  }
  {
    // All workers: files already being read finish, nothing starts afterwards.
    state::CancelFlag cancel{false};
    StopFromAnotherThread stop(cancel, 10, prefix_digest);
    const auto out = prefix_pass(SearchRoot(tree.root()), files, cancel, stop.step());
    EXPECT_LT(stop.started(), 200);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(stop.started()));
    EXPECT_LE(stop.started_after_stop(), static_cast<int>(std::thread::hardware_concurrency()));
  }
}

TEST(Passes, AStopDuringTheFullPassLeavesFilesNotStartedUncounted) {
  TempTree tree;
  const auto files = make_files(tree, 200, 66'000);
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    state::CancelFlag cancel{false};
    StopFromAnotherThread stop(cancel, 60, full_digest);
    ProgressLog log;
    const auto out = full_pass(SearchRoot(tree.root()), files, cancel, [&](auto d, auto t) { log.add(d, t); }, stop.step());
    EXPECT_EQ(out.size(), 60u);
    EXPECT_EQ(log.pairs(), (Pairs{{50, 200}}));
  }
  {
    state::CancelFlag cancel{false};
    StopFromAnotherThread stop(cancel, 60, full_digest);
    ProgressLog log;
    const auto out = full_pass(SearchRoot(tree.root()), files, cancel, [&](auto d, auto t) { log.add(d, t); }, stop.step());
    EXPECT_LT(stop.started(), 200);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(stop.started()));
    for (const auto& [done, total] : log.pairs()) EXPECT_LE(done, static_cast<std::uint64_t>(stop.started()));
  }
}

}  // namespace
}  // namespace pellora::dupes
