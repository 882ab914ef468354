// Reads rectangles of X drawables (the root window, a window's pixmap) into RGBA, through
// one reusable MIT-SHM segment while the server allows it, else with XGetImage.
#pragma once

#include <cstddef>

#include "platform/screen.hpp"
#include "platform/x11/xlib.hpp"

namespace quelbo::platform::x11 {

// The pixel format of a drawable: the visual of its window and its depth.
struct PixelFormat {
  Visual* visual = nullptr;
  int depth = 0;
};

// width x height pixels of opaque black.
ScreenPixels BlackPixels(int width, int height);

// The part that two rectangles share; empty (width or height 0 or less) when none.
ScreenRect Intersect(ScreenRect a, ScreenRect b);

// Owned by one connection and used under its lock.
class PixelReader {
 public:
  // `display` must outlive the reader; the segment is released before it closes.
  void attach(Display* display);
  void release();

  // Copies the width x height area of `drawable` at (x, y) into `out` at (left, top), as
  // RGBA with alpha 255. The area must lie inside both. False when the server refuses.
  bool read(Drawable drawable, PixelFormat format, ScreenRect area, ScreenPixels& out, int left, int top);
  // Copies the part of `rect` (root coordinates) that lies on the screen into `out`, whose
  // top-left (left, top) shows the top-left of `rect`; the rest of `out` stays as it is.
  bool readScreen(ScreenRect rect, ScreenPixels& out, int left, int top);

 private:
  bool readShared(Drawable drawable, PixelFormat format, ScreenRect area, ScreenPixels& out, int left, int top);
  bool ensureSegment(std::size_t bytes);

  Display* m_display = nullptr;
  bool m_shmUsable = false;
  XShmSegmentInfo m_segment{};
  std::size_t m_segmentBytes = 0;
};

}  // namespace quelbo::platform::x11
