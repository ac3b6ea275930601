#include "platform/linux/private_context.hpp"

namespace pellora::platform {
namespace {

// A cancelled call ends soon after (libsecret first dismisses an open prompt);
// one that does not is left behind after this grace, so the limit stands.
constexpr std::chrono::milliseconds kCancelGrace{250};

// Lives on the heap: a call that outlives its grace keeps it, and it is then
// left behind rather than freed under a callback that may still come.
struct Slot {
  GAsyncResult* result = nullptr;
  bool abandoned = false;
};

void on_done(GObject*, GAsyncResult* result, gpointer data) {
  auto* slot = static_cast<Slot*>(data);
  if (slot->abandoned) {
    delete slot;
    return;
  }
  slot->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean on_limit(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Iterates until the slot is filled or the flag is raised by a timer.
void iterate_until(GMainContext* context, const Slot& slot, std::chrono::milliseconds limit, bool& expired) {
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(timer, on_limit, &expired, nullptr);
  g_source_attach(timer, context);
  while (slot.result == nullptr && !expired) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
}

}  // namespace

PrivateContext::PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }

PrivateContext::~PrivateContext() {
  // Let objects released during the calls finish what is already due (a
  // bounded number of rounds: nothing may keep this thread here).
  for (int round = 0; round < 100 && g_main_context_iteration(context_, FALSE); ++round) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

AsyncOutcome PrivateContext::run(const AsyncStart& start, std::chrono::milliseconds limit) {
  auto* slot = new Slot;
  GCancellable* cancellable = g_cancellable_new();
  start(cancellable, on_done, slot);

  AsyncOutcome outcome;
  iterate_until(context_, *slot, limit, outcome.timed_out);
  if (slot->result == nullptr) {
    g_cancellable_cancel(cancellable);
    bool given_up = false;
    iterate_until(context_, *slot, kCancelGrace, given_up);
  }
  g_object_unref(cancellable);
  if (slot->result == nullptr) {
    slot->abandoned = true;
    return outcome;
  }
  outcome.result = slot->result;
  delete slot;
  return outcome;
}

}  // namespace pellora::platform
