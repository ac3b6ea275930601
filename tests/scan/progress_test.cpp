// The progress meter: an event at every 500th file, in order, each with the
// bytes of exactly the files counted so far and the folder of its file, also
// when a thread that found the meter busy counts its kept files later.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/progress.hpp"
#include "support/recording_call.hpp"

namespace pellora::scan {
namespace {

using nlohmann::json;

struct Seen {
  std::uint64_t files;
  std::uint64_t bytes;
  std::string path;
};

std::vector<Seen> seen(testing::RecordingSink& sink) {
  std::vector<Seen> out;
  for (const auto& [name, payload] : sink.events()) {
    EXPECT_EQ(name, "scan-progress");
    const json p = json::parse(payload);
    out.push_back({p["files"].get<std::uint64_t>(), p["bytes"].get<std::uint64_t>(), p["path"].get<std::string>()});
  }
  return out;
}

// A sink whose first event holds the meter (events leave under its lock)
// until the test lets it go.
class HoldingSink : public testing::RecordingSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::unique_lock lock(mutex_);
    if (!held_once_) {
      held_once_ = true;
      holding_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      holding_ = false;
    }
    lock.unlock();
    RecordingSink::emit(event, std::move(payload_json));
  }
  void wait_until_holding() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_once_ = false;
  bool holding_ = false;
  bool released_ = false;
};

TEST(ProgressMeter, FilesKeptWhileTheMeterWasBusyCountAfterItsEventInTheirOrder) {
  HoldingSink sink;
  ProgressMeter meter(&sink);
  std::thread first([&] {
    PendingFiles mine;
    meter.count(std::vector<std::uint64_t>(500, 1), "/a", mine);
    EXPECT_TRUE(mine.sizes.empty());
  });
  sink.wait_until_holding();
  PendingFiles kept;
  meter.count(std::vector<std::uint64_t>(300, 2), "/b", kept);
  meter.count(std::vector<std::uint64_t>(400, 3), "/c", kept);
  EXPECT_EQ(kept.sizes.size(), 700u);  // the meter is busy: nobody waits for it
  sink.release();
  first.join();
  meter.drain(kept);
  EXPECT_TRUE(kept.sizes.empty());
  EXPECT_TRUE(kept.folders.empty());

  const auto events = seen(sink);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].files, 500u);
  EXPECT_EQ(events[0].bytes, 500u);
  EXPECT_EQ(events[0].path, "/a");
  // The 1,000th file is /c's 200th: 500 x 1 + 300 x 2 + 200 x 3.
  EXPECT_EQ(events[1].files, 1000u);
  EXPECT_EQ(events[1].bytes, 1700u);
  EXPECT_EQ(events[1].path, "/c");
}

TEST(ProgressMeter, AFreeMeterCountsKeptFilesBeforeTheNewOnes) {
  testing::RecordingSink sink;
  ProgressMeter meter(&sink);
  PendingFiles kept;
  kept.sizes.assign(499, 1);
  kept.folders.push_back({499, "/kept"});
  meter.count(std::vector<std::uint64_t>{7, 9}, "/new", kept);
  EXPECT_TRUE(kept.sizes.empty());
  const auto events = seen(sink);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].files, 500u);
  EXPECT_EQ(events[0].bytes, 499u + 7u);
  EXPECT_EQ(events[0].path, "/new");
}

// Eight threads counting small folders at once: every multiple of 500 is
// sent once, in increasing order, and nothing is lost once each has drained.
TEST(ProgressMeter, ManyThreadsAtOnceSendEveryMultipleOnceInOrder) {
  testing::RecordingSink sink;
  ProgressMeter meter(&sink);
  constexpr int kThreads = 8;
  constexpr int kFolders = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&meter, t] {
      PendingFiles kept;
      for (int f = 0; f < kFolders; ++f) {
        const std::vector<std::uint64_t> sizes(static_cast<std::size_t>(1 + (f + t) % 5), 1);
        meter.count(sizes, "/t" + std::to_string(t), kept);
      }
      meter.drain(kept);
    });
  }
  for (std::thread& t : threads) t.join();
  std::uint64_t total = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int f = 0; f < kFolders; ++f) total += static_cast<std::uint64_t>(1 + (f + t) % 5);
  }
  const auto events = seen(sink);
  ASSERT_EQ(events.size(), total / kProgressEvery);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].files, kProgressEvery * (i + 1));
    EXPECT_EQ(events[i].bytes, events[i].files);  // every file is one byte
  }
}

}  // namespace
}  // namespace pellora::scan
