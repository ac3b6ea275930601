// One call of a system command as the transport hands it over: the name, the
// JSON arguments, where its events go and how it is answered.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellora::commands {

// Delivers events (name, compact JSON payload). Implementations are thread-safe:
// scans emit from their worker threads.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// Answers one call: a JSON value, or a rejection carrying one plain text.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string reply_json) = 0;
  virtual void reject(std::string text) = 0;
};

// The handle commands answer through. Copies share one answer: the first one
// wins, later ones are dropped, and a call whose last handle goes away without
// an answer is rejected, so every call is answered exactly once.
class Reply {
 public:
  explicit Reply(std::shared_ptr<Responder> responder);

  void ok(std::string reply_json) const;
  void ok_null() const { ok("null"); }
  void err(std::string text) const;
  // Null for a command without a result, or its failure's text.
  void done(const std::expected<void, std::string>& outcome) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Call {
  std::string name;
  nlohmann::json args;                 // the argument object; anything else reads as empty
  std::shared_ptr<EventSink> window;   // the calling window
  std::shared_ptr<EventSink> app;      // every listener of the application
  Reply reply;
};

}  // namespace pellora::commands
