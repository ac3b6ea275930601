/*
 * Copies the build-time embedded pixels into an icon value that owns its bytes.
 */
#include "app/window_icon.hpp"

#include "app/embedded_icon.hpp"

namespace pellora::app {

WindowIcon default_window_icon() {
  const EmbeddedIcon& icon = embedded_window_icon;
  return WindowIcon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
}

}  // namespace pellora::app
