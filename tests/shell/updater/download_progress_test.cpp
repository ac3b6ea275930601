// The download's channel messages and the throttle that merges chunks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/updater/download_progress.hpp"

namespace pellora::shell::updater {
namespace {

using namespace std::chrono_literals;

TEST(DownloadProgress, MessagesAreWhatThePageReads) {
  // With no content length, data is an empty object rather than carrying a null field.
  EXPECT_EQ(started_message(123), R"({"event":"Started","data":{"contentLength":123}})");
  EXPECT_EQ(started_message(std::nullopt), R"({"event":"Started","data":{}})");
  EXPECT_EQ(progress_message(4096), R"({"event":"Progress","data":{"chunkLength":4096}})");
  EXPECT_EQ(finished_message(), R"({"event":"Finished"})");
  // Each message must also parse as JSON, not just equal the strings above.
  for (const auto& m : {started_message(1), started_message(std::nullopt), progress_message(2), finished_message()}) {
    EXPECT_TRUE(nlohmann::json::accept(m)) << m;
  }
}

TEST(DownloadProgress, TheThrottleMergesChunksWithinAnIntervalAndLosesNone) {
  ProgressThrottle throttle(50ms);
  const auto t0 = ProgressThrottle::Clock::time_point{} + 1h;
  EXPECT_EQ(throttle.add(10, t0), 10u);  // the first chunk goes out at once
  EXPECT_EQ(throttle.add(20, t0 + 10ms), std::nullopt);
  EXPECT_EQ(throttle.add(30, t0 + 49ms), std::nullopt);
  // Exactly 50ms after the last send counts as past the interval. The held 20 and 30 go out
  // together with the new 40: 20 + 30 + 40 = 90.
  EXPECT_EQ(throttle.add(40, t0 + 50ms), 90u);
  EXPECT_EQ(throttle.add(5, t0 + 60ms), std::nullopt);
  // flush hands over whatever is held, whatever the time, and leaves nothing, so the second flush
  // returns nullopt.
  EXPECT_EQ(throttle.flush(), 5u);
  EXPECT_EQ(throttle.flush(), std::nullopt);
  EXPECT_EQ(throttle.add(7, t0 + 200ms), 7u);
}

TEST(DownloadProgress, ChunksHeldBackAreLetOutOnceTheIntervalHasPassedEvenWithoutNewData) {
  ProgressThrottle throttle(50ms);
  const auto t0 = ProgressThrottle::Clock::time_point{} + 1h;
  EXPECT_EQ(throttle.add(10, t0), 10u);
  EXPECT_EQ(throttle.add(20, t0 + 10ms), std::nullopt);
  EXPECT_EQ(throttle.tick(t0 + 40ms), std::nullopt);
  // At 40ms the interval since the send at t0 has not passed. At 60ms it has, so the held 20
  // leaves with no new chunk.
  EXPECT_EQ(throttle.tick(t0 + 60ms), 20u);
  EXPECT_EQ(throttle.tick(t0 + 500ms), std::nullopt);  // nothing held: no empty message
  EXPECT_EQ(throttle.add(5, t0 + 510ms), 5u);
}

class Recorder : public DownloadProgress {
 public:
  void started(std::optional<std::uint64_t> length) override { log.push_back(started_message(length)); }
  void received(std::uint64_t bytes) override { log.push_back(progress_message(bytes)); }
  void finished() override { log.push_back(finished_message()); }
  std::vector<std::string> log;
};

TEST(DownloadProgress, ThrottledProgressReportsEveryByteBeforeFinished) {
  auto recorder = std::make_shared<Recorder>();
  // With a one-hour interval only the first chunk goes out at once. The next two (100 + 100 = 200)
  // are held until finished() flushes them as one message ahead of Finished.
  ThrottledProgress progress(recorder, 1h);
  progress.started(300);
  for (int i = 0; i < 3; ++i) progress.received(100);
  progress.finished();
  EXPECT_EQ(recorder->log, (std::vector<std::string>{started_message(300), progress_message(100),
                                                     progress_message(200), finished_message()}));
}

}  // namespace
}  // namespace pellora::shell::updater
