#include "platform/x11/window_list.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/x11/error_trap.hpp"

namespace quelbo::platform::x11 {
namespace {

// How far below the root's children client windows are looked for in frames.
constexpr int kFrameDepth = 2;

struct PropertyDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};
using PropertyData = std::unique_ptr<unsigned char, PropertyDeleter>;

struct Property {
  PropertyData data;
  unsigned long count = 0;  // items; 32-bit items are stored as longs by Xlib
};

// A property of `type` (AnyPropertyType for any) and `format` bits, or nothing.
std::optional<Property> readProperty(Display* display, Window window, Atom name, Atom type, int format) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType, &actualFormat,
                                        &count, &remaining, &data);
  Property property{PropertyData(data), count};
  if (status != Success || actualType == None || actualFormat != format) return std::nullopt;
  return property;
}

}  // namespace

WindowList::WindowList(Display* display)
    : m_display(display), m_root(DefaultRootWindow(display)),
      m_netClientList(XInternAtom(display, "_NET_CLIENT_LIST", False)),
      m_netWmName(XInternAtom(display, "_NET_WM_NAME", False)),
      m_netFrameExtents(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
      m_utf8String(XInternAtom(display, "UTF8_STRING", False)), m_wmState(XInternAtom(display, "WM_STATE", False)) {}

std::vector<Window> WindowList::children(Window window) {
  Window rootReturn = None, parent = None;
  Window* list = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(m_display, window, &rootReturn, &parent, &list, &count)) return {};
  std::vector<Window> windows(list, list + count);
  if (list != nullptr) XFree(list);
  return windows;
}

// ICCCM: a window manager marks the windows it manages with WM_STATE, and a reparenting
// one (Weston's XWayland manager, say) puts each inside a frame window of its own, a
// level or two down. The root's child itself when nothing there carries WM_STATE (no
// window manager at all).
Window WindowList::clientOf(Window topLevel) {
  std::vector<Window> level{topLevel};
  for (int depth = 0; depth <= kFrameDepth && !level.empty(); ++depth) {
    std::vector<Window> below;
    for (Window window : level) {
      if (readProperty(m_display, window, m_wmState, m_wmState, 32)) return window;
      if (depth < kFrameDepth) std::ranges::copy(children(window), std::back_inserter(below));
    }
    level = std::move(below);
  }
  return topLevel;
}

// EWMH _NET_CLIENT_LIST when a window manager keeps one, otherwise the client windows of
// the root's children.
std::vector<Window> WindowList::topLevelWindows() {
  if (auto list = readProperty(m_display, m_root, m_netClientList, XA_WINDOW, 32)) {
    const auto* ids = reinterpret_cast<const unsigned long*>(list->data.get());
    return std::vector<Window>(ids, ids + list->count);
  }
  std::vector<Window> clients;
  for (Window topLevel : children(m_root)) clients.push_back(clientOf(topLevel));
  return clients;
}

// _NET_WM_NAME (UTF-8), else the ICCCM WM_NAME in whatever encoding it has.
std::string WindowList::title(Window window) {
  if (auto name = readProperty(m_display, window, m_netWmName, m_utf8String, 8)) {
    return std::string(reinterpret_cast<const char*>(name->data.get()), name->count);
  }
  XTextProperty text{};
  if (!XGetWMName(m_display, window, &text) || text.value == nullptr) return {};
  PropertyData owner(text.value);
  char** list = nullptr;
  int count = 0;
  std::string result;
  if (Xutf8TextPropertyToTextList(m_display, &text, &list, &count) >= Success && list != nullptr) {
    if (count > 0) result = list[0];
    XFreeStringList(list);
  }
  return result;
}

// The window's content in root coordinates, and around it its border and, where the
// window manager sets EWMH _NET_FRAME_EXTENTS (left, right, top, bottom), its frame.
std::optional<TopLevelWindow> WindowList::describe(Window window) {
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child = None;
  if (!XGetWindowAttributes(m_display, window, &attributes) ||
      !XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  const int border = attributes.border_width;
  long frame[4] = {0, 0, 0, 0};
  if (auto extents = readProperty(m_display, window, m_netFrameExtents, XA_CARDINAL, 32);
      extents && extents->count == 4) {
    std::memcpy(frame, extents->data.get(), sizeof frame);
  }
  const ScreenRect content{x, y, x + attributes.width, y + attributes.height};
  const ScreenRect outer{content.left - border - int(frame[0]), content.top - border - int(frame[2]),
                         content.right + border + int(frame[1]), content.bottom + border + int(frame[3])};
  return TopLevelWindow{window, outer, content};
}

std::optional<TopLevelWindow> WindowList::find(const std::function<bool(std::string_view)>& matches) {
  // A window may vanish between listing and reading; its BadWindow is trapped and skipped.
  ErrorTrap trap(m_display);
  std::optional<TopLevelWindow> found;
  for (Window window : topLevelWindows()) {
    if (!matches(title(window))) continue;
    found = describe(window);
    if (found) break;
  }
  trap.finish();
  return found;
}

}  // namespace quelbo::platform::x11
