// The default window icon, drawn in code: a 32 x 32 RGBA image (a ring in the
// brand colour), so the window needs no image decoder at start-up.
#pragma once

#include "app/app_context.hpp"

namespace pellora::app {

WindowIcon default_window_icon();

}  // namespace pellora::app
