// The desktop as the capture module sees it: top-level windows by title, the active
// displays, and copies of screen rectangles. Every function is safe to call from several
// threads at once; calls share one display connection and run one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quelbo::platform {

// A rectangle of the desktop in pixels, right and bottom exclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

// A copy of screen pixels: 8-bit RGBA, alpha 255, rows top to bottom without padding.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The outer rectangle (frame included where the window manager reports one) of the first
// top-level window, in the order the system lists them, whose UTF-8 title `matches`
// accepts; nothing when none does. Fails when the display cannot be reached.
Result<std::optional<ScreenRect>> FindTopLevelWindow(const std::function<bool(std::string_view title)>& matches);

// The bounds of the active displays; the first is display 0. Fails when the display
// cannot be reached.
Result<std::vector<ScreenRect>> ActiveDisplays();

// A copy of the pixels of `rect` as they show on screen now; parts outside the screen are
// black. Fails for an empty rectangle or when the display cannot be reached or read.
Result<ScreenPixels> CaptureScreen(ScreenRect rect);

}  // namespace quelbo::platform
