// The top-level windows of an X display and their titles and rectangles, as a window
// manager shows them: EWMH's client list where one is kept, else the ICCCM client window
// in each frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.hpp"
#include "platform/x11/xlib.hpp"

namespace quelbo::platform::x11 {

// Owned by one connection and used under its lock.
class WindowList {
 public:
  // `display` must outlive the list.
  explicit WindowList(Display* display);

  // The first window, in the window manager's order (else the server's stacking order),
  // whose UTF-8 title `matches` accepts.
  std::optional<TopLevelWindow> find(const std::function<bool(std::string_view)>& matches);

 private:
  std::vector<Window> children(Window window);
  Window clientOf(Window topLevel);
  std::vector<Window> topLevelWindows();
  std::string title(Window window);
  std::optional<TopLevelWindow> describe(Window window);

  Display* m_display;
  Window m_root;
  Atom m_netClientList, m_netWmName, m_netFrameExtents, m_utf8String, m_wmState;
};

}  // namespace quelbo::platform::x11
