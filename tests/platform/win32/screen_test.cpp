// The screen facility under Wine, against real Win32 windows of another process
// (quelbo_test_window) on the private X server the tests run on.
#include "platform/screen.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/process.hpp"
#include "platform/win32/painted_window.hpp"

namespace quelbo::platform {
namespace {

using namespace std::chrono_literals;

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};

void PrintTo(const Colour& c, std::ostream* out) { *out << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

Colour at(const ScreenPixels& pixels, int x, int y) {
  const std::uint8_t* p = pixels.rgba.data() + (size_t(y) * pixels.width + x) * 4;
  EXPECT_EQ(p[3], 255);
  return {p[0], p[1], p[2]};
}

const Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kSlate{0x12, 0x34, 0x56}, kBlack{0, 0, 0};

// A window of another process, shown until the object goes.
class TestWindow {
 public:
  TestWindow(std::string title, ScreenRect rect, std::string fill, bool framed = false, bool topmost = false) {
    std::vector<std::string> arguments{std::move(title),
                                       std::to_string(rect.left),
                                       std::to_string(rect.top),
                                       std::to_string(rect.width()),
                                       std::to_string(rect.height()),
                                       std::move(fill)};
    if (framed) arguments.push_back("framed");
    if (topmost) arguments.push_back("topmost");
    auto started = process::Child::Start({.program = QUELBO_TEST_WINDOW, .arguments = arguments});
    EXPECT_TRUE(started) << started.error().message();
    if (!started) return;
    m_child.emplace(std::move(*started));
    bool ready = m_child->WaitForOutput([](const process::Output& o) { return o.standardOutput.ends_with("\n"); }, 30s);
    EXPECT_TRUE(ready) << m_child->OutputSoFar().standardError;
    if (ready) m_id = std::stoull(m_child->OutputSoFar().standardOutput.substr(6));
  }
  ~TestWindow() {
    if (m_child) static_cast<void>(m_child->Stop(5s));  // how it ends does not matter here
  }
  WindowId id() const { return m_id; }

 private:
  std::optional<process::Child> m_child;
  WindowId m_id = 0;
};

// A painted window of this process, on a thread of its own that runs its message loop.
class OwnWindow {
 public:
  OwnWindow(const std::wstring& title, RECT rect) {
    std::promise<HWND> made;
    auto window = made.get_future();
    m_thread = std::jthread([&] {
      HWND created = testing::CreatePaintedWindow(title, rect, {});
      m_threadId = GetCurrentThreadId();
      made.set_value(created);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    m_window = window.get();
    EXPECT_NE(m_window, nullptr);
  }
  ~OwnWindow() {
    SendMessageW(m_window, WM_CLOSE, 0, 0);
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
  }
  WindowId id() const { return reinterpret_cast<WindowId>(m_window); }

 private:
  HWND m_window = nullptr;
  DWORD m_threadId = 0;
  std::jthread m_thread;
};

// Waits (a few seconds at most) until the screen shows `colour` at the point: another
// process's window reaches the screen a moment after it says it is shown.
bool screenShows(int x, int y, Colour colour) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto pixels = CaptureScreen({x, y, x + 1, y + 1});
    if (pixels && at(*pixels, 0, 0) == colour) return true;
    Sleep(50);
  }
  return false;
}

std::optional<TopLevelWindow> find(std::string_view wanted) {
  auto found = FindTopLevelWindow([&](std::string_view title) { return title == wanted; });
  EXPECT_TRUE(found) << found.error().message();
  return found.value_or(std::nullopt);
}

TEST(Screen, FindsAnotherProcesssWindowByItsExactTitle) {
  TestWindow game(" deadbydaylight ", {100, 80, 420, 320}, "quadrants");
  TestWindow other("Caf\xc3\xa9 deadbydaylight helper", {500, 80, 600, 180}, "808080");
  auto found = find(" deadbydaylight ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, game.id());
  EXPECT_EQ(found->outer, (ScreenRect{100, 80, 420, 320}));
  EXPECT_EQ(found->content, (ScreenRect{100, 80, 420, 320}));
  // UTF-8 titles, and no match for a title that only starts alike.
  EXPECT_EQ(find("Caf\xc3\xa9 deadbydaylight helper").value_or(TopLevelWindow{}).id, other.id());
  EXPECT_FALSE(find(" deadbydaylight"));
  EXPECT_FALSE(find("deadbydaylight helper"));
}

TEST(Screen, ContentLiesInsideAFramedWindow) {
  TestWindow framed("quelbo framed", {50, 50, 450, 350}, "quadrants", true);
  auto found = find("quelbo framed");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->outer, (ScreenRect{50, 50, 450, 350}));
  EXPECT_GT(found->content.top, found->outer.top);  // below the title bar
  EXPECT_GE(found->content.left, found->outer.left);
  EXPECT_LE(found->content.right, found->outer.right);
  EXPECT_LE(found->content.bottom, found->outer.bottom);
}

TEST(Screen, ReportsTheDisplay) {
  auto displays = ActiveDisplays();
  ASSERT_TRUE(displays) << displays.error().message();
  ASSERT_FALSE(displays->empty());
  EXPECT_EQ((*displays)[0], (ScreenRect{0, 0, 2560, 1440}));  // the private X server's screen
}

TEST(Screen, CapturesExactColoursAndBlackBeyondTheScreen) {
  TestWindow game(" deadbydaylight ", {100, 80, 420, 320}, "quadrants");
  auto pixels = CaptureScreen({100, 80, 420, 320});
  ASSERT_TRUE(pixels) << pixels.error().message();
  ASSERT_EQ(pixels->width, 320);
  ASSERT_EQ(pixels->height, 240);
  EXPECT_EQ(at(*pixels, 0, 0), kRed);
  EXPECT_EQ(at(*pixels, 159, 119), kRed);
  EXPECT_EQ(at(*pixels, 160, 0), kGreen);
  EXPECT_EQ(at(*pixels, 0, 120), kBlue);
  EXPECT_EQ(at(*pixels, 319, 239), kSlate);

  auto edge = CaptureScreen({-10, -10, 110, 90});  // the window's corner and off-screen
  ASSERT_TRUE(edge) << edge.error().message();
  EXPECT_EQ(at(*edge, 0, 0), kBlack);
  EXPECT_EQ(at(*edge, 115, 95), kRed);

  EXPECT_FALSE(CaptureScreen({10, 10, 10, 20}));
}

// Under Wine, PrintWindow asks the window itself to paint into the caller's device context
// (WM_PRINT), which only a window of the same process can do; Windows renders any
// window's own pixels (PW_RENDERFULLCONTENT). So the covered window is this process's.
TEST(Screen, CapturesTheWindowsOwnPixelsUnderAnotherWindow) {
  OwnWindow game(L" deadbydaylight ", {100, 80, 420, 320});
  TestWindow cover("cover", {200, 150, 380, 300}, "ffff00", false, true);
  ASSERT_TRUE(screenShows(300, 250, Colour{255, 255, 0}));

  auto own = CaptureWindow(game.id(), {0, 0, 320, 240});
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(at(*own, 0, 0), kRed);
  EXPECT_EQ(at(*own, 200, 50), kGreen);
  EXPECT_EQ(at(*own, 200, 170), kSlate);  // (300, 250) on screen: the cover's place
  EXPECT_EQ(at(*own, 319, 239), kSlate);

  // An area reaching past the content: black there.
  auto beyond = CaptureWindow(game.id(), {300, 220, 340, 260});
  ASSERT_TRUE(beyond) << beyond.error().message();
  EXPECT_EQ(at(*beyond, 0, 0), kSlate);
  EXPECT_EQ(at(*beyond, 39, 39), kBlack);
}

TEST(Screen, WindowCaptureFailsForGoneWindowsAndEmptyAreas) {
  WindowId gone = 0;
  {
    TestWindow game("short-lived", {10, 10, 60, 60}, "quadrants");
    gone = game.id();
    EXPECT_FALSE(CaptureWindow(game.id(), {0, 0, 0, 10}));
  }
  auto missing = CaptureWindow(gone, {0, 0, 10, 10});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "the window no longer exists");
}

}  // namespace
}  // namespace quelbo::platform
