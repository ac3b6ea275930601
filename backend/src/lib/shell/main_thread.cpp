#include "shell/main_thread.hpp"

#include <glib.h>

namespace pellora::shell {
namespace {

using Fn = std::move_only_function<void()>;

gboolean run_once(gpointer data) {
  try {
    (*static_cast<Fn*>(data))();
  } catch (...) {
    // Nothing may unwind through the C main loop.
  }
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<Fn*>(data); }

}  // namespace

void post_to_main(Fn fn) {
  // An idle source on the default context at default priority: queued even
  // when posted from the main thread itself (no re-entrance), FIFO among posts.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Fn(std::move(fn)), destroy);
}

void post_to_main_after(std::chrono::milliseconds delay, Fn fn) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once, new Fn(std::move(fn)), destroy);
}

}  // namespace pellora::shell
