// The window icon's pixels, decoded from icons/32x32.png at build time
// (pellora-embed-icon writes the definition).
#pragma once

#include <cstdint>
#include <span>

namespace pellora::app {

struct EmbeddedIcon {
  int width;
  int height;
  std::span<const std::uint8_t> rgba;  // straight RGBA, row by row
};

extern const EmbeddedIcon embedded_window_icon;

}  // namespace pellora::app
