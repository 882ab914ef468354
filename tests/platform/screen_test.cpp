// The X11 screen facility against windows made by the test on the private 2560x1440
// display of tests/run-x11 (no window manager).
#include "platform/screen.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// After gtest: Xlib's None and Status macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quelbo::platform {
namespace {

class Desktop {
 public:
  Desktop() : m_display(XOpenDisplay(nullptr)) {}
  ~Desktop() {
    XDeleteProperty(m_display, root(), atom("_NET_CLIENT_LIST"));
    XCloseDisplay(m_display);
  }

  Window root() const { return DefaultRootWindow(m_display); }
  Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

  // A mapped window filled with one colour (0xRRGGBB). `utf8` sets _NET_WM_NAME, otherwise
  // only the ICCCM WM_NAME (Latin-1) is set.
  Window open(ScreenRect rect, const std::string& title, unsigned long colour, bool utf8 = true) {
    const Window window = XCreateSimpleWindow(m_display, root(), rect.left, rect.top, unsigned(rect.width()),
                                              unsigned(rect.height()), 0, 0, colour);
    if (utf8) {
      XChangeProperty(m_display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    } else {
      XStoreName(m_display, window, title.c_str());
    }
    XSelectInput(m_display, window, ExposureMask);
    XMapWindow(m_display, window);
    XEvent event;
    XWindowEvent(m_display, window, ExposureMask, &event);  // mapped and painted
    return window;
  }

  // What a window manager publishes: its client list and frame sizes.
  void publishClients(const std::vector<Window>& windows) {
    std::vector<long> ids(windows.begin(), windows.end());
    XChangeProperty(m_display, root(), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ids.data()), int(ids.size()));
    XSync(m_display, False);
  }
  void setFrame(Window window, long left, long right, long top, long bottom) {
    const long extents[4] = {left, right, top, bottom};
    XChangeProperty(m_display, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(m_display, False);
  }

 private:
  Display* m_display;
};

auto titled(std::string want) {
  return [want](std::string_view title) { return title == want; };
}

TEST(Screen, FindsWindowsByUtf8AndLatin1Titles) {
  Desktop desktop;
  desktop.open({100, 50, 400, 250}, "Ünïcode ☃ title", 0x202020);
  desktop.open({10, 20, 30, 40}, "Caf\xe9", 0x202020, false);  // WM_NAME in Latin-1

  auto found = FindTopLevelWindow(titled("Ünïcode ☃ title"));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, (ScreenRect{100, 50, 400, 250}));
  auto latin = FindTopLevelWindow(titled("Café"));
  ASSERT_TRUE(latin);
  EXPECT_EQ(*latin, (ScreenRect{10, 20, 30, 40}));
  EXPECT_EQ(*FindTopLevelWindow(titled("nobody")), std::nullopt);
}

TEST(Screen, FollowsTheWindowManagersListAndFrames) {
  Desktop desktop;
  const Window a = desktop.open({0, 0, 50, 50}, "twin", 0x101010);
  const Window b = desktop.open({200, 300, 260, 340}, "twin", 0x101010);
  EXPECT_EQ(FindTopLevelWindow(titled("twin"))->value(), (ScreenRect{0, 0, 50, 50})) << "server order";

  desktop.publishClients({b, a});
  desktop.setFrame(b, 5, 6, 20, 7);
  EXPECT_EQ(FindTopLevelWindow(titled("twin"))->value(), (ScreenRect{195, 280, 266, 347}))
      << "the client list's order, frame included";
}

TEST(Screen, ReportsTheDisplay) {
  auto displays = ActiveDisplays();
  ASSERT_TRUE(displays) << displays.error().message();
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ(displays->front(), (ScreenRect{0, 0, 2560, 1440}));
}

std::vector<std::uint8_t> pixelAt(const ScreenPixels& pixels, int x, int y) {
  const auto* p = &pixels.rgba[(std::size_t(y) * pixels.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Screen, CapturesRgbaAndBlackBeyondTheScreen) {
  Desktop desktop;
  desktop.open({0, 0, 40, 30}, "colour", 0x3366cc);
  desktop.open({2540, 1420, 2560, 1440}, "corner", 0xff8000);

  auto pixels = CaptureScreen({-10, -5, 30, 25});
  ASSERT_TRUE(pixels) << pixels.error().message();
  EXPECT_EQ(pixels->width, 40);
  EXPECT_EQ(pixels->height, 30);
  EXPECT_EQ(pixelAt(*pixels, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*pixels, 10, 5), (std::vector<std::uint8_t>{0x33, 0x66, 0xcc, 255}));

  auto corner = CaptureScreen({2550, 1430, 2570, 1450});
  ASSERT_TRUE(corner);
  EXPECT_EQ(pixelAt(*corner, 9, 9), (std::vector<std::uint8_t>{0xff, 0x80, 0x00, 255}));
  EXPECT_EQ(pixelAt(*corner, 10, 10), (std::vector<std::uint8_t>{0, 0, 0, 255}));

  auto empty = CaptureScreen({5, 5, 5, 50});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "empty capture rectangle 0x45");
}

TEST(Screen, CapturesFromSeveralThreadsAtOnce) {
  Desktop desktop;
  desktop.open({0, 0, 2560, 1440}, "full", 0x44aa22);
  std::vector<std::jthread> threads;
  std::atomic<int> good = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&good, t] {
      for (int i = 0; i < 10; ++i) {
        // Small and screen-sized captures mixed, so the shared segment grows meanwhile.
        auto pixels = (i + t) % 2 ? CaptureScreen({0, 0, 2560, 1440}) : CaptureScreen({100, 100, 205, 220});
        if (pixels && pixelAt(*pixels, 50, 50) == std::vector<std::uint8_t>{0x44, 0xaa, 0x22, 255}) ++good;
        if (FindTopLevelWindow(titled("full")).value_or(std::nullopt)) ++good;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(good, 80);
}

}  // namespace
}  // namespace quelbo::platform
