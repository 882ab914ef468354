// The screen facility on Xlib: EWMH window lists and titles, XRandR monitors, MIT-SHM
// capture with an XGetImage fallback.
#include "platform/screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlib defines Status as a macro for int; ours is the Result type.
#undef Status

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace quelbo::platform {
namespace {

// X errors arrive through one process-wide handler. Ours records the errors of our own
// connection and hands every other connection's errors to the handler installed before.
std::atomic<Display*> g_ourDisplay{nullptr};
std::atomic<int> g_lastErrorCode{0};
XErrorHandler g_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
  if (display == g_ourDisplay.load()) {
    g_lastErrorCode = event->error_code;
    return 0;
  }
  return g_previousHandler != nullptr ? g_previousHandler(display, event) : 0;
}

// Collects the X errors of the requests made while it lives; finish() waits for them.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : m_display(display) {
    XSync(display, False);
    g_lastErrorCode = 0;
  }
  // The code of the last error since the trap was set, 0 when none.
  int finish() {
    XSync(m_display, False);
    return g_lastErrorCode.exchange(0);
  }

 private:
  Display* m_display;
};

struct PropertyDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};
using PropertyData = std::unique_ptr<unsigned char, PropertyDeleter>;

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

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

// The shared connection with its atoms and, while MIT-SHM works, one reusable segment.
class Connection {
 public:
  ~Connection() {
    if (m_display == nullptr) return;
    releaseSegment();
    g_ourDisplay = nullptr;
    XCloseDisplay(m_display);
  }

  // Opens the display on first use (again after a failed attempt). Call with the lock.
  Status open() {
    if (m_display != nullptr) return {};
    const char* name = std::getenv("DISPLAY");
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
      return Fail(fmt::format("cannot open X display \"{}\"", name ? name : ""), ErrorKind::unavailable);
    }
    g_ourDisplay = m_display;
    g_previousHandler = XSetErrorHandler(onXError);
    m_root = DefaultRootWindow(m_display);
    m_netClientList = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
    m_netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
    m_netFrameExtents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
    m_utf8String = XInternAtom(m_display, "UTF8_STRING", False);
    m_shmUsable = XShmQueryExtension(m_display);
    return {};
  }

  std::mutex mutex;

  std::optional<ScreenRect> findWindow(const std::function<bool(std::string_view)>& matches);
  std::vector<ScreenRect> displays();
  Result<ScreenPixels> capture(ScreenRect rect);

 private:
  std::vector<Window> topLevelWindows();
  std::string title(Window window);
  std::optional<ScreenRect> outerRect(Window window);
  // Copies the screen area at (x, y) into `out` at (left, top).
  bool grab(int x, int y, int width, int height, ScreenPixels& out, int left, int top);
  bool grabShared(int x, int y, int width, int height, ScreenPixels& out, int left, int top);
  bool ensureSegment(std::size_t bytes);
  void releaseSegment();

  Display* m_display = nullptr;
  Window m_root = None;
  Atom m_netClientList = None, m_netWmName = None, m_netFrameExtents = None, m_utf8String = None;
  bool m_shmUsable = false;
  XShmSegmentInfo m_segment{};
  std::size_t m_segmentBytes = 0;
};

// EWMH _NET_CLIENT_LIST when a window manager keeps one, otherwise the root's children.
std::vector<Window> Connection::topLevelWindows() {
  if (auto list = readProperty(m_display, m_root, m_netClientList, XA_WINDOW, 32)) {
    const auto* ids = reinterpret_cast<const unsigned long*>(list->data.get());
    return std::vector<Window>(ids, ids + list->count);
  }
  Window rootReturn = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count)) return {};
  std::vector<Window> windows(children, children + count);
  XFree(children);
  return windows;
}

// _NET_WM_NAME (UTF-8), else the ICCCM WM_NAME in whatever encoding it has.
std::string Connection::title(Window window) {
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

// The window's rectangle in root coordinates with its border and, where the window
// manager sets EWMH _NET_FRAME_EXTENTS (left, right, top, bottom), its frame.
std::optional<ScreenRect> Connection::outerRect(Window window) {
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
  return ScreenRect{x - border - int(frame[0]), y - border - int(frame[2]),
                    x + attributes.width + border + int(frame[1]), y + attributes.height + border + int(frame[3])};
}

std::optional<ScreenRect> Connection::findWindow(const std::function<bool(std::string_view)>& matches) {
  // A window may vanish between listing and reading; its BadWindow is trapped and skipped.
  ErrorTrap trap(m_display);
  std::optional<ScreenRect> found;
  for (Window window : topLevelWindows()) {
    if (!matches(title(window))) continue;
    found = outerRect(window);
    if (found) break;
  }
  trap.finish();
  return found;
}

std::vector<ScreenRect> Connection::displays() {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  const bool monitorsKnown = XRRQueryExtension(m_display, &eventBase, &errorBase) &&
                             XRRQueryVersion(m_display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
  if (!monitorsKnown) {
    // Without RandR 1.5 the whole screen is the one display.
    return {ScreenRect{0, 0, DisplayWidth(m_display, DefaultScreen(m_display)),
                       DisplayHeight(m_display, DefaultScreen(m_display))}};
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(m_display, m_root, True, &count);
  std::vector<ScreenRect> bounds;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    bounds.push_back({m.x, m.y, m.x + m.width, m.y + m.height});
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return bounds;
}

void Connection::releaseSegment() {
  if (m_segmentBytes == 0) return;
  XShmDetach(m_display, &m_segment);
  XSync(m_display, False);
  shmdt(m_segment.shmaddr);
  m_segment = {};
  m_segmentBytes = 0;
}

// Keeps one shared-memory segment of at least `bytes`; false when MIT-SHM cannot be used
// (a remote display, no System V shared memory), which turns it off for good.
bool Connection::ensureSegment(std::size_t bytes) {
  if (m_segmentBytes >= bytes) return true;
  releaseSegment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    m_shmUsable = false;
    return false;
  }
  m_segment.shmid = id;
  m_segment.shmaddr = static_cast<char*>(address);
  m_segment.readOnly = False;
  ErrorTrap trap(m_display);
  XShmAttach(m_display, &m_segment);
  const bool attached = trap.finish() == 0;
  // Marked for removal at once: the kernel frees it when both sides have detached,
  // even if this process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(address);
    m_segment = {};
    m_shmUsable = false;
    return false;
  }
  m_segmentBytes = bytes;
  return true;
}

// Position and width of a colour mask's bits.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  explicit Channel(unsigned long mask) : shift(mask ? std::countr_zero(mask) : 0), max(mask >> shift) {}
  std::uint8_t level(unsigned long pixel, unsigned long mask) const {
    const unsigned long value = (pixel & mask) >> shift;
    return max == 255 ? std::uint8_t(value) : std::uint8_t(max ? value * 255 / max : 0);
  }
};

// Copies the image into `out` at (left, top), as RGBA with alpha 255.
void convert(const XImage& image, ScreenPixels& out, int left, int top) {
  const Channel red(image.red_mask), green(image.green_mask), blue(image.blue_mask);
  const bool nativeWords =
      image.bits_per_pixel == 32 && (image.byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  for (int y = 0; y < image.height; ++y) {
    const char* row = image.data + std::size_t(y) * image.bytes_per_line;
    std::uint8_t* target = out.rgba.data() + (std::size_t(top + y) * out.width + left) * 4;
    for (int x = 0; x < image.width; ++x, target += 4) {
      unsigned long pixel;
      if (nativeWords) {
        std::uint32_t word;
        std::memcpy(&word, row + std::size_t(x) * 4, 4);
        pixel = word;
      } else {
        pixel = XGetPixel(const_cast<XImage*>(&image), x, y);
      }
      target[0] = red.level(pixel, image.red_mask);
      target[1] = green.level(pixel, image.green_mask);
      target[2] = blue.level(pixel, image.blue_mask);
    }
  }
}

// Reads the rectangle through the shared segment and converts it straight from there;
// false when MIT-SHM cannot serve it.
bool Connection::grabShared(int x, int y, int width, int height, ScreenPixels& out, int left, int top) {
  const int screen = DefaultScreen(m_display);
  Image image(XShmCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                              ZPixmap, nullptr, &m_segment, unsigned(width), unsigned(height)));
  if (!image) return false;
  bool read = false;
  if (ensureSegment(std::size_t(image->bytes_per_line) * height)) {
    image->data = m_segment.shmaddr;
    ErrorTrap trap(m_display);
    read = XShmGetImage(m_display, m_root, image.get(), x, y, AllPlanes) && trap.finish() == 0;
    if (read) convert(*image, out, left, top);
  }
  // Both point into the segment and its record, which XDestroyImage must not free.
  image->data = nullptr;
  image->obdata = nullptr;
  return read;
}

bool Connection::grab(int x, int y, int width, int height, ScreenPixels& out, int left, int top) {
  if (m_shmUsable && grabShared(x, y, width, height, out, left, top)) return true;
  ErrorTrap trap(m_display);
  Image image(XGetImage(m_display, m_root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap));
  if (trap.finish() != 0 || !image) return false;
  convert(*image, out, left, top);
  return true;
}

Result<ScreenPixels> Connection::capture(ScreenRect rect) {
  if (rect.width() <= 0 || rect.height() <= 0) {
    return Fail(fmt::format("empty capture rectangle {}x{}", rect.width(), rect.height()));
  }
  ScreenPixels out{rect.width(), rect.height(), {}};
  out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;

  const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int right = std::min(rect.right, DisplayWidth(m_display, DefaultScreen(m_display)));
  const int bottom = std::min(rect.bottom, DisplayHeight(m_display, DefaultScreen(m_display)));
  if (right <= left || bottom <= top) return out;  // wholly off screen: all black

  if (!grab(left, top, right - left, bottom - top, out, left - rect.left, top - rect.top)) {
    return Fail("cannot read the screen image from the X server");
  }
  return out;
}

Connection& sharedConnection() {
  static Connection connection;
  return connection;
}

}  // namespace

Result<std::optional<ScreenRect>> FindTopLevelWindow(const std::function<bool(std::string_view title)>& matches) {
  Connection& connection = sharedConnection();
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
  return connection.capture(rect);
}

}  // namespace quelbo::platform
