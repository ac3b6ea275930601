// The default window icon: the decoded image of icons/32x32.png (32 x 32 RGBA).
#pragma once

#include "app/app_context.hpp"

namespace pellora::app {

WindowIcon default_window_icon();

}  // namespace pellora::app
