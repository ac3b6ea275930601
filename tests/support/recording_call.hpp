// Test doubles for the transport: a responder that records its answers and a
// sink that records events, both safe to use from worker threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/call.hpp"

namespace pellora::testing {

struct Answer {
  bool ok;
  std::string text;  // the reply JSON, or the rejection text
};

class RecordingResponder : public commands::Responder {
 public:
  void resolve(std::string reply_json) override { record({true, std::move(reply_json)}); }
  void reject(std::string text) override { record({false, std::move(text)}); }

  // Waits for the first answer (long calls answer from worker threads).
  Answer wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [this] { return !answers_.empty(); });
    return answers_.empty() ? Answer{false, "<no answer>"} : answers_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  void record(Answer a) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(a));
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

class RecordingSink : public commands::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace pellora::testing
