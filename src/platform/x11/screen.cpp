// The screen facility on Xlib: one shared connection for the window list, XRandR
// monitors, the capture of screen rectangles and of windows' own pixels.
#include "platform/screen.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/x11/error_trap.hpp"
#include "platform/x11/pixel_reader.hpp"
#include "platform/x11/window_capture.hpp"
#include "platform/x11/window_list.hpp"

namespace quelbo::platform {
namespace {

// The shared connection and what works through it.
class Connection {
 public:
  // The order matters. The reader detaches its segment while the connection is still open and its
  // errors are still routed. Then routing stops, and only then is the connection closed.
  ~Connection() {
    if (m_display == nullptr) return;
    m_reader.release();
    x11::RemoveErrorHandler(m_display);
    XCloseDisplay(m_display);  // also ends the window capture's redirection
  }

  // Opens the display on first use (again after a failed attempt). Call with the lock.
  Status open() {
    // Idempotent. After a failed attempt m_display is still null, so the next call tries again.
    if (m_display != nullptr) return {};
    // DISPLAY is read only for the message. XOpenDisplay(nullptr) picks the display itself.
    const char* name = std::getenv("DISPLAY");
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
      return Fail(fmt::format("cannot open X display \"{}\"", name ? name : ""), ErrorKind::unavailable);
    }
    // The handler must be in place before anything that uses a trap, such as the reader's segment
    // setup. The reader is attached before the window capture, which keeps a reference to it.
    x11::InstallErrorHandler(m_display);
    m_reader.attach(m_display);
    m_windows.emplace(m_display);
    m_windowCapture.emplace(m_display, m_reader);
    return {};
  }

  std::mutex mutex;

  // m_windows and m_windowCapture hold values only after open() has succeeded. Each public entry
  // point runs open() under the lock before calling them.
  std::optional<TopLevelWindow> findWindow(const std::function<bool(std::string_view)>& matches) {
    return m_windows->find(matches);
  }
  std::vector<ScreenRect> displays();
  Result<ScreenPixels> captureScreen(ScreenRect rect);
  Result<ScreenPixels> captureWindow(Window window, ScreenRect area) { return m_windowCapture->capture(window, area); }

 private:
  Display* m_display = nullptr;
  x11::PixelReader m_reader;
  std::optional<x11::WindowList> m_windows;
  std::optional<x11::WindowCapture> m_windowCapture;
};

std::vector<ScreenRect> Connection::displays() {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5. The && stops the version query when the extension is absent.
  const bool monitorsKnown = XRRQueryExtension(m_display, &eventBase, &errorBase) &&
                             XRRQueryVersion(m_display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
  if (!monitorsKnown) {
    // Without RandR 1.5 the whole screen is the one display.
    return {ScreenRect{0, 0, DisplayWidth(m_display, DefaultScreen(m_display)),
                       DisplayHeight(m_display, DefaultScreen(m_display))}};
  }
  int count = 0;
  // True asks for active monitors only. A count of 0 yields an empty list, not the whole screen.
  XRRMonitorInfo* monitors = XRRGetMonitors(m_display, DefaultRootWindow(m_display), True, &count);
  std::vector<ScreenRect> bounds;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    // Width and height become right and bottom edges, e.g. x 1920 and width 1280 give right 3200.
    bounds.push_back({m.x, m.y, m.x + m.width, m.y + m.height});
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return bounds;
}

Result<ScreenPixels> Connection::captureScreen(ScreenRect rect) {
  if (rect.width() <= 0 || rect.height() <= 0) {
    return Fail(fmt::format("empty capture rectangle {}x{}", rect.width(), rect.height()));
  }
  // Prefilled with opaque black, so any part of the rectangle that lies off the screen stays
  // black.
  ScreenPixels out = x11::BlackPixels(rect.width(), rect.height());
  if (!m_reader.readScreen(rect, out, 0, 0)) return Fail("cannot read the screen image from the X server");
  return out;
}

Connection& sharedConnection() {
  // A function-local static, created on first use and destroyed at program exit.
  static Connection connection;
  return connection;
}

}  // namespace

Result<std::optional<TopLevelWindow>> FindTopLevelWindow(const std::function<bool(std::string_view title)>& matches) {
  Connection& connection = sharedConnection();
  // The lock covers both open() and the operation, so only one error trap is active at a time on
  // the connection.
  std::lock_guard lock(connection.mutex);
  TRY(connection.open());
  return connection.findWindow(matches);
}

Result<std::vector<ScreenRect>> ActiveDisplays() {
  Connection& connection = sharedConnection();
  std::lock_guard lock(connection.mutex);
  TRY(connection.open());
  return connection.displays();
}

Result<ScreenPixels> CaptureScreen(ScreenRect rect) {
  Connection& connection = sharedConnection();
  std::lock_guard lock(connection.mutex);
  TRY(connection.open());
  return connection.captureScreen(rect);
}

Result<ScreenPixels> CaptureWindow(WindowId window, ScreenRect area) {
  Connection& connection = sharedConnection();
  std::lock_guard lock(connection.mutex);
  TRY(connection.open());
  return connection.captureWindow(Window(window), area);
}

}  // namespace quelbo::platform
