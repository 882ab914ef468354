// Hotkeys on X11: XGrabKey on the root window of a connection of our own, once per
// combination of the NumLock and CapsLock masks so the key fires whatever their state.
// One thread waits for KeyPress events (and a wake-up descriptor) and calls the handlers.
#include "platform/hotkey.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quelbo::platform {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Windows virtual-key codes that a key combination may name, with their X keysyms.
KeySym keysymFor(uint32_t virtualKey) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return XK_KP_0 + (virtualKey - 0x60);
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return XK_F1 + (virtualKey - 0x70);
  static const std::map<uint32_t, KeySym> kOthers = {
      {0x08, XK_BackSpace},    {0x09, XK_Tab},         {0x0C, XK_Clear},       {0x0D, XK_Return},
      {0x13, XK_Pause},        {0x1B, XK_Escape},      {0x20, XK_space},       {0x21, XK_Prior},
      {0x22, XK_Next},         {0x23, XK_End},         {0x24, XK_Home},        {0x25, XK_Left},
      {0x26, XK_Up},           {0x27, XK_Right},       {0x28, XK_Down},        {0x29, XK_Select},
      {0x2A, XK_Print},        {0x2B, XK_Execute},     {0x2C, XK_Print},       {0x2D, XK_Insert},
      {0x2E, XK_Delete},       {0x2F, XK_Help},        {0x5B, XK_Super_L},     {0x5C, XK_Super_R},
      {0x5D, XK_Menu},         {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},      {0x6C, XK_KP_Separator},
      {0x6D, XK_KP_Subtract},  {0x6E, XK_KP_Decimal},  {0x6F, XK_KP_Divide},   {0xBA, XK_semicolon},
      {0xBB, XK_equal},        {0xBC, XK_comma},       {0xBD, XK_minus},       {0xBE, XK_period},
      {0xBF, XK_slash},        {0xC0, XK_grave},       {0xDB, XK_bracketleft}, {0xDC, XK_backslash},
      {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
  };
  auto it = kOthers.find(virtualKey);
  return it == kOthers.end() ? NoSymbol : it->second;
}

unsigned int modifierMask(uint32_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModControl) mask |= ControlMask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModWin) mask |= Mod4Mask;
  return mask;
}

// The modifier bit that NumLock sets on this keyboard (usually Mod2), or 0.
unsigned int numLockMask(Display* display) {
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return 0;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  unsigned int mask = 0;
  for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// XWayland, the X server of a Wayland desktop, names its RandR outputs XWAYLAND0, ...
bool isXWayland(Display* display) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) return false;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (resources == nullptr) return false;
  bool found = false;
  for (int i = 0; i < resources->noutput && !found; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (output == nullptr) continue;
    found = std::string_view(output->name, std::size_t(output->nameLen)).starts_with("XWAYLAND");
    XRRFreeOutputInfo(output);
  }
  XRRFreeScreenResources(resources);
  return found;
}

// Collects the X errors of one display between construction and finish(). Xlib's error
// handler is process-wide, so errors of other connections go on to the handler that was
// installed before; traps of different threads take turns.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : m_lock(s_mutex) {
    s_display = display;
    s_firstError = Success;
    s_previous = XSetErrorHandler(&ErrorTrap::handle);
  }
  ~ErrorTrap() { XSetErrorHandler(s_previous); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request so far; the first error code.
  int finish() {
    XSync(s_display, False);
    return s_firstError;
  }

 private:
  static int handle(Display* display, XErrorEvent* event) {
    if (display != s_display) return s_previous != nullptr ? s_previous(display, event) : 0;
    if (s_firstError == Success) s_firstError = event->error_code;
    return 0;
  }

  static inline std::mutex s_mutex;
  static inline Display* s_display = nullptr;
  static inline int s_firstError = Success;
  static inline XErrorHandler s_previous = nullptr;
  std::lock_guard<std::mutex> m_lock;
};

class X11HotkeyService final : public HotkeyService {
 public:
  X11HotkeyService(DisplayPtr display, int wakeFd)
      : m_display(std::move(display)), m_wake(wakeFd), m_root(DefaultRootWindow(m_display.get())),
        m_numLock(numLockMask(m_display.get())), m_onWayland(isXWayland(m_display.get())) {
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
  }

  ~X11HotkeyService() override {
    m_thread.request_stop();
    wake();
    m_thread.join();
  }

  Result<uint32_t> Register(KeyCombination combination, Handler handler) override {
    const KeySym keysym = keysymFor(combination.virtualKey);
    std::lock_guard lock(m_mutex);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_display.get(), keysym);
    if (keycode == 0) return Fail(fmt::format("key code {} has no key on this keyboard", combination.virtualKey));
    const Grab grab{keycode, modifierMask(combination.modifiers)};
    ErrorTrap trap(m_display.get());
    for (unsigned int extra : lockVariants()) {
      XGrabKey(m_display.get(), keycode, grab.modifiers | extra, m_root, False, GrabModeAsync, GrabModeAsync);
    }
    if (int error = trap.finish(); error != Success) {
      ungrab(grab);
      XSync(m_display.get(), False);
      if (error == BadAccess) return Fail("the combination is held by another program");
      return Fail(fmt::format("the key could not be grabbed (X error {})", error));
    }
    const uint32_t id = m_nextId++;
    m_registrations.emplace(id, Registration{grab, std::make_shared<Handler>(std::move(handler))});
    wake();  // XSync may have queued events the waiting thread has not seen
    return id;
  }

  void Unregister(uint32_t id) override {
    std::lock_guard lock(m_mutex);
    auto it = m_registrations.find(id);
    if (it == m_registrations.end()) return;
    const Grab grab = it->second.grab;
    m_registrations.erase(it);
    // Another registration of the same combination keeps the grab.
    for (const auto& [otherId, other] : m_registrations) {
      if (other.grab == grab) return;
    }
    ErrorTrap trap(m_display.get());
    ungrab(grab);
    trap.finish();
    wake();
  }

  // XWayland receives keys only while one of its own windows has the focus.
  std::optional<std::string> Limitation() const override {
    if (!m_onWayland) return std::nullopt;
    return "This is a Wayland desktop: the hotkey works only while an X11 window, such as the game, has the "
           "keyboard focus, not while a Wayland window (QUELBO's own, a browser) has it. Auto-detect mode works "
           "whatever has the focus.";
  }

 private:
  struct Grab {
    KeyCode keycode = 0;
    unsigned int modifiers = 0;
    bool operator==(const Grab&) const = default;
  };
  struct Registration {
    Grab grab;
    std::shared_ptr<Handler> handler;  // shared so a running press survives Unregister
  };

  std::array<unsigned int, 4> lockVariants() const { return {0, LockMask, m_numLock, LockMask | m_numLock}; }

  void ungrab(const Grab& grab) {
    for (unsigned int extra : lockVariants()) XUngrabKey(m_display.get(), grab.keycode, grab.modifiers | extra, m_root);
  }

  void wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wake.get(), &one, sizeof one);
  }

  // The handlers of the presses waiting in the connection's queue, in order.
  std::vector<std::shared_ptr<Handler>> takePresses() {
    std::vector<std::shared_ptr<Handler>> pressed;
    std::lock_guard lock(m_mutex);
    const unsigned int ignored = LockMask | m_numLock;
    while (XPending(m_display.get()) > 0) {
      XEvent event;
      XNextEvent(m_display.get(), &event);
      if (event.type != KeyPress) continue;
      const Grab grab{static_cast<KeyCode>(event.xkey.keycode), event.xkey.state & ~ignored & 0xFF};
      for (const auto& [id, registration] : m_registrations) {
        if (registration.grab == grab) pressed.push_back(registration.handler);
      }
    }
    return pressed;
  }

  void run(std::stop_token stop) {
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(m_display.get()), POLLIN, 0}, pollfd{m_wake.get(), POLLIN, 0}};
    while (!stop.stop_requested()) {
      for (const auto& handler : takePresses()) {
        if (stop.stop_requested()) return;
        (*handler)();
      }
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(m_wake.get(), &count, sizeof count);
      }
    }
  }

  DisplayPtr m_display;
  FileDescriptor m_wake;
  Window m_root;
  unsigned int m_numLock;
  bool m_onWayland;
  std::mutex m_mutex;  // guards the connection and the registrations
  std::map<uint32_t, Registration> m_registrations;
  uint32_t m_nextId = 1;
  std::jthread m_thread;  // last: stops before the members it uses go
};

}  // namespace

Result<std::unique_ptr<HotkeyService>> HotkeyService::Create() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return Fail("cannot open the display for hotkeys", ErrorKind::unavailable);
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) return Fail(fmt::format("cannot create a wake-up descriptor: {}", std::strerror(errno)));
  return std::make_unique<X11HotkeyService>(std::move(display), wakeFd);
}

}  // namespace quelbo::platform
