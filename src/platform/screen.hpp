// The desktop as the capture module sees it: top-level windows by title, the active
// displays, copies of screen rectangles and of a window's own pixels. Every function is
// safe to call from several threads at once; calls share one display connection and run
// one at a time.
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

// Names a top-level window for as long as it exists (an X11 window id, a Win32 HWND).
using WindowId = std::uint64_t;

struct TopLevelWindow {
  WindowId id = 0;
  ScreenRect outer;    // frame and title bar included where the window manager draws them
  ScreenRect content;  // the area the program draws itself (the client area)
  bool operator==(const TopLevelWindow&) const = default;
};

// The first top-level window, in the order the system lists them, whose UTF-8 title
// `matches` accepts; nothing when none does. Fails when the display cannot be reached.
Result<std::optional<TopLevelWindow>> FindTopLevelWindow(const std::function<bool(std::string_view title)>& matches);

// The bounds of the active displays; the first is display 0. Fails when the display
// cannot be reached.
Result<std::vector<ScreenRect>> ActiveDisplays();

// A copy of the pixels of `rect` as they show on screen now; parts outside the screen are
// black. Fails for an empty rectangle or when the display cannot be reached or read.
Result<ScreenPixels> CaptureScreen(ScreenRect rect);

// A copy of what `window` itself has drawn inside `area`, given relative to the top-left
// of its content: other windows in front of it and the edges of the screen do not change
// it, and parts of `area` outside the content are black. Where the system cannot read a
// window's own pixels, the screen at that place is read instead (said once in the log).
// Fails for an empty area, a window that no longer exists or is not shown (minimised),
// or when the display cannot be reached or read.
Result<ScreenPixels> CaptureWindow(WindowId window, ScreenRect area);

}  // namespace quelbo::platform
