#include "shell/main_thread.hpp"

#include <glib.h>

namespace pellora::shell {

void post_to_main(std::move_only_function<void()> fn) {
  using Fn = std::move_only_function<void()>;
  // An idle source on the default context at default priority: queued even
  // when posted from the main thread itself (no re-entrance), FIFO among posts.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Fn*>(data))();
        } catch (...) {
          // Nothing may unwind through the C main loop.
        }
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer data) { delete static_cast<Fn*>(data); });
}

}  // namespace pellora::shell
