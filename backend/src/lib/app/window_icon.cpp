#include "app/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace pellora::app {

WindowIcon default_window_icon() {
  constexpr int size = 32;
  WindowIcon icon{size, size, std::vector<std::uint8_t>(size * size * 4, 0)};
  // A filled disc in the brand colour (#2f4159) with a lighter ring, anti-aliased
  // by coverage at the edges.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - size / 2.0;
      const double dy = y + 0.5 - size / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double coverage = std::clamp(15.5 - r, 0.0, 1.0);
      const bool ring = r > 8.0 && r < 11.5;
      auto* px = &icon.rgba[static_cast<std::size_t>((y * size + x) * 4)];
      px[0] = ring ? 0xd6 : 0x2f;
      px[1] = ring ? 0xdd : 0x41;
      px[2] = ring ? 0xe6 : 0x59;
      px[3] = static_cast<std::uint8_t>(std::lround(coverage * 255.0));
    }
  }
  return icon;
}

}  // namespace pellora::app
