// The command thread: calls are dispatched one at a time in call order, the
// caller never waits for a running command, and a failing dispatch does not
// stop the thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "shell/command_queue.hpp"
#include "support/recording_call.hpp"

namespace pellora::shell {
namespace {

using namespace std::chrono_literals;

// Builds a Call with empty object arguments, two null fields and a Reply that reports to the given
// recording responder.
commands::Call call_named(std::string name, std::shared_ptr<testing::RecordingResponder> responder) {
  return commands::Call{std::move(name), nlohmann::json::object(), nullptr, nullptr, commands::Reply(responder)};
}

TEST(CommandQueue, ALongCommandDelaysLaterCallsButNotTheCaller) {
  std::mutex mutex;
  std::vector<std::string> order;
  std::promise<void> release_upload;
  auto upload_may_end = release_upload.get_future().share();
  std::latch upload_started(1);

  // The dispatcher holds the upload until the test releases it. It records each name under the
  // mutex because it runs on the command thread while the test reads the list.
  CommandQueue queue([&](commands::Call call) {
    if (call.name == "archive_to_drive") {
      upload_started.count_down();
      upload_may_end.wait();
    }
    {
      std::lock_guard lock(mutex);
      order.push_back(call.name);
    }
    call.reply.ok_null();
  });

  auto upload = std::make_shared<testing::RecordingResponder>();
  auto cancel = std::make_shared<testing::RecordingResponder>();
  auto scan = std::make_shared<testing::RecordingResponder>();
  const auto before = std::chrono::steady_clock::now();
  queue.push(call_named("archive_to_drive", upload));
  // Waiting on the latch makes sure the upload is already running, so the next two calls queue
  // behind it.
  upload_started.wait();
  queue.push(call_named("cancel_scan", cancel));
  queue.push(call_named("scan", scan));
  // Pushing never waits for the running upload (the window keeps drawing).
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // After 50 ms with the upload still held, neither later call is answered, so calls do not run
  // alongside the held one.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(cancel->count(), 0u);
  EXPECT_EQ(scan->count(), 0u);

  // Releasing the upload lets the queue drain. Waiting on scan, the last call pushed, also covers
  // cancel_scan because order is kept.
  release_upload.set_value();
  EXPECT_TRUE(scan->wait(10s).ok);
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"archive_to_drive", "cancel_scan", "scan"}));
}

TEST(CommandQueue, ServesManyCallersInTheOrderTheirCallsArrived) {
  std::vector<int> order;  // touched by the command thread only
  std::vector<std::shared_ptr<testing::RecordingResponder>> responders;
  {
    // The queue lives in an inner scope so its destructor runs before the checks. All 2000 entries
    // are then present without any waiting.
    CommandQueue queue([&](commands::Call call) {
      order.push_back(std::stoi(call.name));
      call.reply.ok(call.name);
    });
    for (int i = 0; i < 2000; ++i) {
      responders.push_back(std::make_shared<testing::RecordingResponder>());
      queue.push(call_named(std::to_string(i), responders.back()));
    }
  }  // the destructor serves what is queued
  ASSERT_EQ(order.size(), 2000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  // Each reply carries its call's own name, tying every answer to the right call.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(responders[static_cast<std::size_t>(i)]->wait(1s).text, std::to_string(i));
}

TEST(CommandQueue, SurvivesADispatchThatThrowsAndStillAnswers) {
  // The throw leaves the dispatcher before the reply is used. The queue keeps running and serves
  // the next call.
  CommandQueue queue([](commands::Call call) {
    if (call.name == "bad") throw std::runtime_error("bug");
    call.reply.ok("1");
  });
  auto bad = std::make_shared<testing::RecordingResponder>();
  auto good = std::make_shared<testing::RecordingResponder>();
  queue.push(call_named("bad", bad));
  queue.push(call_named("good", good));
  EXPECT_EQ(good->wait(10s).text, "1");
  // The unanswered call is still answered once its reply is gone.
  const auto answer = bad->wait(10s);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "the command ended without an answer");
}

TEST(CommandQueue, CallsFromSeveralThreadsAreEachServedOnce) {
  std::atomic<int> served{0};
  CommandQueue queue([&](commands::Call call) {
    served.fetch_add(1);
    call.reply.ok_null();
  });
  // The vector is sized up front so each caller thread writes only its own slots t*100+i, with no
  // lock between threads.
  std::vector<std::shared_ptr<testing::RecordingResponder>> responders(400);
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        auto r = std::make_shared<testing::RecordingResponder>();
        responders[static_cast<std::size_t>(t * 100 + i)] = r;
        queue.push(call_named("x", r));
      }
    });
  }
  for (auto& c : callers) c.join();
  for (auto& r : responders) EXPECT_TRUE(r->wait(10s).ok);
  // 400 successful answers and a counter of exactly 400 show that no call was lost or served
  // twice.
  EXPECT_EQ(served.load(), 400);
}

}  // namespace
}  // namespace pellora::shell
