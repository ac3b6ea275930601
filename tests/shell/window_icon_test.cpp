// The window icon is the bundle's 32 x 32 icon, pixel for pixel, as an
// independent decoder (ImageMagick) reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/window_icon.hpp"

namespace pellora::app {
namespace {

std::vector<std::uint8_t> rgba_by_imagemagick(const std::string& png) {
  std::vector<std::uint8_t> bytes;
  const std::string command = "convert '" + png + "' -depth 8 RGBA:-";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  unsigned char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  pclose(pipe);
  return bytes;
}

TEST(WindowIcon, IsTheDecodedBundleIcon) {
  const WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  const auto expected = rgba_by_imagemagick(PELLORA_ICONS_DIR "/32x32.png");
  ASSERT_EQ(expected.size(), 4096u) << "ImageMagick could not read the icon";
  EXPECT_EQ(icon.rgba, expected);
  // Not a blank square: transparent corners, an opaque middle.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace pellora::app
