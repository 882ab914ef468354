// A window's own pixels on X11: through the Composite extension, which keeps the window's
// whole picture in a pixmap of its own whatever covers it or leaves the screen; where the
// server lacks Composite, the screen where the window lies.
#pragma once

#include "platform/screen.hpp"
#include "platform/x11/pixel_reader.hpp"
#include "platform/x11/xlib.hpp"

namespace quelbo::platform::x11 {

// Owned by one connection and used under its lock. Keeps one window redirected at a time:
// the last one captured.
class WindowCapture {
 public:
  // `display` and `reader` must outlive the capture; closing the display ends the
  // redirection.
  WindowCapture(Display* display, PixelReader& reader);

  // What `window` has drawn inside `area` (relative to its content's top-left), black
  // outside its content.
  Result<ScreenPixels> capture(Window window, ScreenRect area);

 private:
  bool redirect(Window window);
  void awaitRepaint(Damage damage);
  Error unreadable(Window window);
  Status readOwnPixels(Window window, int border, ScreenRect inside, ScreenPixels& out, int left, int top);
  Status readShownPixels(Window window, ScreenRect inside, ScreenPixels& out, int left, int top);

  Display* m_display;
  PixelReader& m_reader;
  bool m_compositeUsable;
  bool m_damageUsable;
  int m_damageEventBase = 0;
  bool m_fallbackNoted = false;
  Window m_redirected = None;
  PixelFormat m_redirectedFormat;
};

}  // namespace quelbo::platform::x11
