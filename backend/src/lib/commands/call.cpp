/*
 * Ensures each call is answered at most once. Copies of a Reply share one State, whose atomic flag
 * lets only the first ok or err through. When the last copy goes away, the State's destructor
 * rejects a call nobody answered.
 */
#include "commands/call.hpp"

#include <atomic>

namespace pellora::commands {

struct Reply::State {
  explicit State(std::shared_ptr<Responder> r) : responder(std::move(r)) {}
  ~State() {
    if (!answered.exchange(true) && responder) {
      responder->reject("the command ended without an answer");
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::shared_ptr<Responder> responder;
  std::atomic<bool> answered{false};
};

Reply::Reply(std::shared_ptr<Responder> responder)
    : state_(std::make_shared<State>(std::move(responder))) {}

void Reply::ok(std::string reply_json) const {
  // exchange tests and sets in one step, so two threads answering at once still send only one
  // answer; later answers are dropped silently.
  if (state_->answered.exchange(true)) return;
  state_->responder->resolve(std::move(reply_json));
}

void Reply::err(std::string text) const {
  if (state_->answered.exchange(true)) return;
  state_->responder->reject(std::move(text));
}

void Reply::done(const std::expected<void, std::string>& outcome) const {
  if (outcome) {
    ok_null();
  } else {
    err(outcome.error());
  }
}

bool Reply::answered() const { return state_->answered.load(); }

}  // namespace pellora::commands
