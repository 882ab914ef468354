#include "platform/x11/window_capture.hpp"

#include <poll.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/log.hpp"

namespace quelbo::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A window just given off-screen storage must repaint what was hidden until then: the
// server fills its new pixmap from the screen and asks the program to redraw the rest
// (Expose). The capture waits for that drawing to start (a window that hid nothing draws
// nothing) and to pause, at most for the longest of these.
constexpr auto kRepaintStart = std::chrono::milliseconds(300);
constexpr auto kRepaintPause = std::chrono::milliseconds(150);
constexpr auto kLongestRepaint = std::chrono::seconds(2);

// Frees a pixmap named by the Composite extension when the capture is done with it.
class NamedPixmap {
 public:
  NamedPixmap(Display* display, Pixmap pixmap) : m_display(display), m_pixmap(pixmap) {}
  ~NamedPixmap() { XFreePixmap(m_display, m_pixmap); }
  NamedPixmap(const NamedPixmap&) = delete;
  NamedPixmap& operator=(const NamedPixmap&) = delete;
  Pixmap get() const { return m_pixmap; }

 private:
  Display* m_display;
  Pixmap m_pixmap;
};

// Naming a window's pixmap needs Composite 0.2.
bool compositeAvailable(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XCompositeQueryExtension(display, &eventBase, &errorBase) && XCompositeQueryVersion(display, &major, &minor) &&
         (major > 0 || minor >= 2);
}

}  // namespace

WindowCapture::WindowCapture(Display* display, PixelReader& reader)
    : m_display(display), m_reader(reader), m_compositeUsable(compositeAvailable(display)) {
  int errorBase = 0;
  m_damageUsable = XDamageQueryExtension(display, &m_damageEventBase, &errorBase);
}

// Composite keeps the window's whole picture in a pixmap of its own from now on, whatever
// covers it. One window at a time: the one captured before is handed back. False when the
// window is gone or not shown.
bool WindowCapture::redirect(Window window) {
  if (window == m_redirected) return true;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable) return false;
  // Errors (the window handed back being gone) are left to the handler.
  if (m_redirected != None) XCompositeUnredirectWindow(m_display, m_redirected, CompositeRedirectAutomatic);
  m_redirected = window;
  m_redirectedFormat = {attributes.visual, attributes.depth};
  if (!m_damageUsable) {
    XCompositeRedirectWindow(m_display, window, CompositeRedirectAutomatic);
    XSync(m_display, False);
    std::this_thread::sleep_for(kRepaintStart);
    return true;
  }
  // The program's drawing shows as damage to the window (DAMAGE extension); what the
  // redirection itself changes is taken away before waiting for it.
  const Damage damage = XDamageCreate(m_display, window, XDamageReportNonEmpty);
  XCompositeRedirectWindow(m_display, window, CompositeRedirectAutomatic);
  XDamageSubtract(m_display, damage, None, None);
  XSync(m_display, True);  // drops the notice of the redirection's own changes
  awaitRepaint(damage);
  XDamageDestroy(m_display, damage);
  XSync(m_display, True);  // and those still on their way
  return true;
}

// Waits for the window's drawing to start and then to pause, reading `damage`'s notices.
void WindowCapture::awaitRepaint(Damage damage) {
  const Clock::time_point last = Clock::now() + kLongestRepaint;
  Clock::time_point quietUntil = Clock::now() + kRepaintStart;
  for (;;) {
    bool drawn = false;
    XEvent event;
    while (XCheckTypedEvent(m_display, m_damageEventBase + XDamageNotify, &event)) drawn = true;
    if (drawn) {
      XDamageSubtract(m_display, damage, None, None);  // report the next drawing too
      quietUntil = Clock::now() + kRepaintPause;
    }
    const Clock::time_point end = std::min(quietUntil, last), now = Clock::now();
    if (now >= end) return;
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    poll(&connection, 1, int(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
  }
}

// Why a window's pixels could not be read.
Error WindowCapture::unreadable(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(m_display, window, &attributes)) return Error("the window no longer exists");
  // An unmapped (minimised) window has no pixels to read.
  if (attributes.map_state != IsViewable) return Error("the window is not shown (minimised or hidden)");
  return Error("cannot read the window's pixels from the X server");
}

// Copies the window's own pixels of `inside` (content coordinates) into `out` at (left,
// top). The pixmap holds the border too; the content starts inside it.
Status WindowCapture::readOwnPixels(Window window, int border, ScreenRect inside, ScreenPixels& out, int left,
                                    int top) {
  const ScreenRect source{inside.left + border, inside.top + border, inside.right + border, inside.bottom + border};
  for (int attempt = 0; attempt < 2 && redirect(window); ++attempt) {
    // Naming fails, and with it the read, when the window is not redirected.
    const NamedPixmap pixmap(m_display, XCompositeNameWindowPixmap(m_display, window));
    if (m_reader.read(pixmap.get(), m_redirectedFormat, source, out, left, top)) return {};
    // The id may name a new window now, the redirected one being gone: redirect again.
    m_redirected = None;
  }
  return std::unexpected(unreadable(window));
}

// Without Composite: the window's place on the screen, covered parts and all.
Status WindowCapture::readShownPixels(Window window, ScreenRect inside, ScreenPixels& out, int left, int top) {
  if (!m_fallbackNoted) {
    m_fallbackNoted = true;
    Log("Capture: the X server has no Composite extension; reading the screen where the game window lies, "
        "so windows in front of it will show in the capture");
  }
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child = None;
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable ||
      !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child)) {
    return std::unexpected(unreadable(window));
  }
  const ScreenRect onRoot{x + inside.left, y + inside.top, x + inside.right, y + inside.bottom};
  if (!m_reader.readScreen(onRoot, out, left, top)) return Fail("cannot read the screen image from the X server");
  return {};
}

Result<ScreenPixels> WindowCapture::capture(Window window, ScreenRect area) {
  if (area.width() <= 0 || area.height() <= 0) {
    return Fail(fmt::format("empty capture rectangle {}x{}", area.width(), area.height()));
  }
  Window root = None;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth)) {
    return Fail("the window no longer exists");
  }
  ScreenPixels out = BlackPixels(area.width(), area.height());
  const ScreenRect inside = Intersect(area, {0, 0, int(width), int(height)});
  if (inside.width() <= 0 || inside.height() <= 0) return out;
  const int left = inside.left - area.left, top = inside.top - area.top;
  if (m_compositeUsable) {
    TRY(readOwnPixels(window, int(border), inside, out, left, top));
  } else {
    TRY(readShownPixels(window, inside, out, left, top));
  }
  return out;
}

}  // namespace quelbo::platform::x11
