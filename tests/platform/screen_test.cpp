// The X11 screen facility against windows made by the test on the private 2560x1440
// display of tests/run-x11 (no window manager). The tests named ...WithoutComposite run
// on a server without the Composite extension (see CMakeLists.txt), the others with it.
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

// Owns its own Xlib connection to the test display and acts as both a client and a window manager.
// The destructor removes any published client list so later tests start without one. Closing the
// connection makes the server destroy the windows it created.
class Desktop {
 public:
  Desktop() : m_display(XOpenDisplay(nullptr)) {}
  ~Desktop() {
    XDeleteProperty(m_display, root(), atom("_NET_CLIENT_LIST"));
    XCloseDisplay(m_display);
  }

  Window root() const { return DefaultRootWindow(m_display); }
  // Passing False lets the server create the atom if it does not exist yet.
  Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

  // A mapped window filled with one colour (0xRRGGBB). `utf8` sets _NET_WM_NAME, otherwise
  // only the ICCCM WM_NAME (Latin-1) is set. A border of `border` pixels in white lies
  // around `rect`.
  Window open(ScreenRect rect, const std::string& title, unsigned long colour, bool utf8 = true, int border = 0) {
    // The window's origin is moved out by the border so that its content starts at `rect`. For
    // example, left 100 with border 3 puts the window at 97 and the content at 100.
    const Window window =
        XCreateSimpleWindow(m_display, root(), rect.left - border, rect.top - border, unsigned(rect.width()),
                            unsigned(rect.height()), unsigned(border), 0xffffff, colour);
    if (utf8) {
      XChangeProperty(m_display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    } else {
      XStoreName(m_display, window, title.c_str());
    }
    XSelectInput(m_display, window, ExposureMask);
    XMapWindow(m_display, window);
    XEvent event;
    // Waiting for the first Expose ensures the window is on screen before the code under test
    // looks. With no window manager, the map takes effect at once.
    XWindowEvent(m_display, window, ExposureMask, &event);  // mapped and painted
    return window;
  }

  // What a window manager publishes: its client list and frame sizes.
  void publishClients(const std::vector<Window>& windows) {
    // Format-32 properties pass through Xlib as arrays of long, so the Window ids are widened
    // first.
    std::vector<long> ids(windows.begin(), windows.end());
    XChangeProperty(m_display, root(), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ids.data()), int(ids.size()));
    // The sync ensures the property is on the server before the facility's own connection
    // searches.
    XSync(m_display, False);
  }
  void setFrame(Window window, long left, long right, long top, long bottom) {
    // The extents follow the EWMH order: left, right, top, bottom.
    const long extents[4] = {left, right, top, bottom};
    XChangeProperty(m_display, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(m_display, False);
  }
  // What a reparenting window manager does: `window` moves into a frame at `frame`,
  // `inset` pixels from its corner, and is marked as managed (ICCCM WM_STATE).
  Window reframe(Window window, ScreenRect frame, int inset) {
    const Window parent = XCreateSimpleWindow(m_display, root(), frame.left, frame.top, unsigned(frame.width()),
                                              unsigned(frame.height()), 0, 0, 0x444444);
    XMapWindow(m_display, parent);
    XReparentWindow(m_display, window, parent, inset, inset);
    const long state[2] = {1, 0};  // NormalState, no icon
    XChangeProperty(m_display, window, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XSync(m_display, False);
    return parent;
  }
  void unmap(Window window) {
    XUnmapWindow(m_display, window);
    XSync(m_display, False);
  }
  void destroy(Window window) {
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
  }

 private:
  Display* m_display;
};

// Returns a predicate that matches one exact title; the wanted text is copied into it.
auto titled(std::string want) {
  return [want](std::string_view title) { return title == want; };
}

TEST(Screen, FindsWindowsByUtf8AndLatin1Titles) {
  Desktop desktop;
  desktop.open({100, 50, 400, 250}, "Ünïcode ☃ title", 0x202020);
  // This window is found below as "Café", so a Latin-1 WM_NAME comes back as UTF-8.
  desktop.open({10, 20, 30, 40}, "Caf\xe9", 0x202020, false);  // WM_NAME in Latin-1

  auto found = FindTopLevelWindow(titled("Ünïcode ☃ title"));
  ASSERT_TRUE(found && *found) << found.error().message();
  EXPECT_EQ((*found)->outer, (ScreenRect{100, 50, 400, 250}));
  EXPECT_EQ((*found)->content, (ScreenRect{100, 50, 400, 250}));
  auto latin = FindTopLevelWindow(titled("Café"));
  ASSERT_TRUE(latin && *latin);
  EXPECT_EQ((*latin)->outer, (ScreenRect{10, 20, 30, 40}));
  // No match gives an empty optional, not an error.
  EXPECT_EQ(*FindTopLevelWindow(titled("nobody")), std::nullopt);
}

TEST(Screen, FollowsTheWindowManagersListAndFrames) {
  Desktop desktop;
  const Window a = desktop.open({0, 0, 50, 50}, "twin", 0x101010);
  const Window b = desktop.open({200, 300, 260, 340}, "twin", 0x101010);
  // With no client list published, the first window found is the first in the server's order.
  EXPECT_EQ(FindTopLevelWindow(titled("twin"))->value().id, a) << "server order";

  desktop.publishClients({b, a});
  desktop.setFrame(b, 5, 6, 20, 7);
  const TopLevelWindow found = FindTopLevelWindow(titled("twin"))->value();
  EXPECT_EQ(found.id, b) << "the client list's order";
  // Extents of 5, 6, 20 and 7 grow the content 200,300,260,340 to 195,280,266,347.
  EXPECT_EQ(found.outer, (ScreenRect{195, 280, 266, 347})) << "frame included";
  EXPECT_EQ(found.content, (ScreenRect{200, 300, 260, 340})) << "what the program draws";
}

TEST(Screen, FindsClientsInFramesWithoutAClientList) {
  Desktop desktop;
  const Window client = desktop.open({0, 0, 200, 100}, "framed", 0x101010);
  // An inset of 10 in a frame at 300,200 puts the 200x100 client at 310,210 to 510,310. The client
  // is found through its WM_STATE even though the frame is the top-level window.
  desktop.reframe(client, {300, 200, 520, 340}, 10);
  const TopLevelWindow found = FindTopLevelWindow(titled("framed"))->value();
  EXPECT_EQ(found.id, client);
  EXPECT_EQ(found.content, (ScreenRect{310, 210, 510, 310}));
}

TEST(Screen, WindowRectanglesCountTheBorderOutsideTheContent) {
  Desktop desktop;
  desktop.open({100, 100, 160, 140}, "bordered", 0x101010, true, 3);
  const TopLevelWindow found = FindTopLevelWindow(titled("bordered"))->value();
  // A border of 3 widens the outer rectangle by 3 on every side, while the content stays as given.
  EXPECT_EQ(found.outer, (ScreenRect{97, 97, 163, 143}));
  EXPECT_EQ(found.content, (ScreenRect{100, 100, 160, 140}));
}

TEST(Screen, ReportsTheDisplay) {
  auto displays = ActiveDisplays();
  ASSERT_TRUE(displays) << displays.error().message();
  ASSERT_EQ(displays->size(), 1u);
  // The run-x11 server has one 2560x1440 screen.
  EXPECT_EQ(displays->front(), (ScreenRect{0, 0, 2560, 1440}));
}

// Pixels are row-major RGBA, 4 bytes each. In a 40-pixel-wide capture, (10, 5) starts at byte
// (5*40+10)*4 = 840.
std::vector<std::uint8_t> pixelAt(const ScreenPixels& pixels, int x, int y) {
  const auto* p = &pixels.rgba[(std::size_t(y) * pixels.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Screen, CapturesRgbaAndBlackBeyondTheScreen) {
  Desktop desktop;
  desktop.open({0, 0, 40, 30}, "colour", 0x3366cc);
  desktop.open({2540, 1420, 2560, 1440}, "corner", 0xff8000);

  // The rectangle starts 10 pixels left of and 5 above the screen. Capture pixel (0, 0) is
  // therefore off-screen and opaque black, while (10, 5) is screen (0, 0), inside the blue window.
  auto pixels = CaptureScreen({-10, -5, 30, 25});
  ASSERT_TRUE(pixels) << pixels.error().message();
  EXPECT_EQ(pixels->width, 40);
  EXPECT_EQ(pixels->height, 30);
  EXPECT_EQ(pixelAt(*pixels, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*pixels, 10, 5), (std::vector<std::uint8_t>{0x33, 0x66, 0xcc, 255}));

  // Capture (9, 9) is screen (2559, 1439), the corner window's last pixel; (10, 10) lies beyond
  // both screen edges.
  auto corner = CaptureScreen({2550, 1430, 2570, 1450});
  ASSERT_TRUE(corner);
  EXPECT_EQ(pixelAt(*corner, 9, 9), (std::vector<std::uint8_t>{0xff, 0x80, 0x00, 255}));
  EXPECT_EQ(pixelAt(*corner, 10, 10), (std::vector<std::uint8_t>{0, 0, 0, 255}));

  // A width of 5-5 = 0 and a height of 50-5 = 45 give "0x45".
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
        // Each iteration scores one point for the capture and one for the search: 4 threads * 10
        // iterations * 2 = 80.
        if (pixels && pixelAt(*pixels, 50, 50) == std::vector<std::uint8_t>{0x44, 0xaa, 0x22, 255}) ++good;
        if (FindTopLevelWindow(titled("full")).value_or(std::nullopt)) ++good;
      }
    });
  }
  // Clearing the vector joins the threads before `good` is read.
  threads.clear();
  EXPECT_EQ(good, 80);
}

// Opaque black is what a capture returns where it cannot read a window or the screen.
const std::vector<std::uint8_t> kBlack{0, 0, 0, 255};
const std::vector<std::uint8_t> kGame{0x22, 0x88, 0x44, 255};
const std::vector<std::uint8_t> kCover{0xee, 0xee, 0xee, 255};

// A "game" window at (100, 100) with a border of 2, and another window covering its
// top-left corner, as a chat or QUELBO itself might.
struct CoveredGame {
  // Members are built in order. The game comes first, then the cover, which is mapped on top and
  // hides the game's content from 100,100 to 200,150. The id is looked up once both windows exist.
  Desktop desktop;
  Window game = desktop.open({100, 100, 300, 200}, "game", 0x228844, true, 2);
  Window cover = desktop.open({50, 50, 200, 150}, "cover", 0xeeeeee);
  WindowId id = FindTopLevelWindow(titled("game"))->value().id;
};

TEST(Screen, CapturesAWindowsOwnPixelsUnderOtherWindows) {
  CoveredGame scene;
  auto screen = CaptureScreen({100, 100, 300, 200});
  ASSERT_TRUE(screen);
  // Capture (10, 10) is screen (110, 110), inside the cover.
  EXPECT_EQ(pixelAt(*screen, 10, 10), kCover) << "the screen shows the covering window";

  // CaptureWindow takes its rectangle relative to the window's content, here the full 200x100.
  auto own = CaptureWindow(scene.id, {0, 0, 200, 100});
  ASSERT_TRUE(own) << own.error().message();
  for (auto [x, y] : {std::pair{0, 0}, {10, 10}, {99, 49}, {199, 99}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(pixelAt(*own, x, y), kGame) << "the window's content, border left out";
  }
  // Columns 190 to 220 cross the content's right edge at 200. Pixel (9, 9) is content (199, 99),
  // while (10, 9) and (9, 10) fall outside the content and come back black, not as the white
  // border.
  auto part = CaptureWindow(scene.id, {190, 90, 220, 130});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width, 30);
  EXPECT_EQ(pixelAt(*part, 9, 9), kGame);
  EXPECT_EQ(pixelAt(*part, 10, 9), kBlack) << "beyond the content";
  EXPECT_EQ(pixelAt(*part, 9, 10), kBlack);
}

TEST(Screen, CapturesTheWindowBeyondTheScreenEdge) {
  Desktop desktop;
  desktop.open({2500, 1400, 2700, 1500}, "overhang", 0x228844);
  const WindowId id = FindTopLevelWindow(titled("overhang"))->value().id;
  auto own = CaptureWindow(id, {0, 0, 200, 100});
  ASSERT_TRUE(own) << own.error().message();
  // Content (199, 99) is screen (2699, 1499), off the 2560x1440 screen, yet the window's own
  // colour is read.
  EXPECT_EQ(pixelAt(*own, 199, 99), kGame);
}

TEST(Screen, WindowCaptureFailsForWindowsThatAreNotShown) {
  Desktop desktop;
  const Window hidden = desktop.open({0, 0, 50, 50}, "hidden", 0x228844);
  // An unmapped window and a destroyed one get different messages.
  desktop.unmap(hidden);
  auto unmapped = CaptureWindow(hidden, {0, 0, 10, 10});
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error().message(), "the window is not shown (minimised or hidden)");

  desktop.destroy(hidden);
  auto gone = CaptureWindow(hidden, {0, 0, 10, 10});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "the window no longer exists");

  const Window shown = desktop.open({0, 0, 50, 50}, "shown", 0x228844);
  // The rectangle from 5,5 to 5,9 has width 0 and height 4.
  auto empty = CaptureWindow(shown, {5, 5, 5, 9});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "empty capture rectangle 0x4");
}

// Without Composite, CaptureWindow reads the window's place on the screen. Pixel (10, 10) is
// screen (110, 110) under the cover, (150, 80) is (250, 180) where the game shows, and (205, 50)
// lies past the 200-pixel-wide content, so it is black.
TEST(Screen, CapturesTheWindowsPlaceOnScreenWithoutComposite) {
  CoveredGame scene;
  auto own = CaptureWindow(scene.id, {0, 0, 210, 100});
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(pixelAt(*own, 10, 10), kCover) << "only the screen can be read";
  EXPECT_EQ(pixelAt(*own, 150, 80), kGame);
  EXPECT_EQ(pixelAt(*own, 205, 50), kBlack) << "beyond the content";
}

}  // namespace
}  // namespace quelbo::platform
