// Window search, zone capture and screen detection against the lobby simulator on the
// private 2560x1440 X display of tests/run-x11 (no window manager).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "backend/capture/png.hpp"
#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "lobby_sim.hpp"

namespace quelbo::capture {
namespace {

using quelbo::testing::LobbySim;

// Simulator scene with no game screen drawn.
const std::string kEmpty = R"({"screen": "empty"})";

// Four slots: both fields, nickname only, empty, and both. `more` is spliced into the top-level
// object after the scale, such as a cover or a resolution. Doubled braces are fmt escapes.
std::string lobbyScene(int scale, const std::string& more = "") {
  return fmt::format(R"({{"screen": "lobby", "scale": {}{}, "slots": [
    {{"character": "DWIGHT FAIRFIELD", "nickname": "Ghostface_Fan"}}, {{"nickname": "OnlyNick"}},
    {{}}, {{"character": "MEG THOMAS", "nickname": "xX_Shadow_Xx"}}]}})",
                     scale, more);
}

std::string resultScene(int scale) { return fmt::format(R"({{"screen": "result", "scale": {}}})", scale); }

// On failure it records a test failure and returns an empty GameView, so the caller continues.
GameView gameView() {
  auto view = FindGameView(false);
  EXPECT_TRUE(view) << view.error().message();
  return view.value_or(GameView{});
}

// Returns false without a failure when no game view is found. A CheckScreen error is recorded as a
// test failure.
bool shows(GameScreen screen, int scale, bool debug = false) {
  auto view = FindGameView(debug);
  if (!view) return false;
  auto detection = CheckScreen(*view, screen, scale);
  EXPECT_TRUE(detection) << detection.error().message();
  return detection && detection->found;
}

// The scale NearestScale tells, 0 for none.
int nearestScale(GameScreen screen) {
  auto nearest = NearestScale(gameView(), screen, kInterfaceScales);
  EXPECT_TRUE(nearest) << nearest.error().message();
  // -1 marks an error, apart from 0 for no scale.
  return nearest ? nearest->value_or(0) : -1;
}

// Surrounding whitespace and case are ignored, but the whole title must match, so a suffix fails.
// Window search, zone capture and view search report the same message.
TEST(GameWindow, TitleIsTrimmedAndCaseBlindButWhole) {
  {
    LobbySim suffix(kEmpty, "300x200+0+0", "Dead by Daylight - Launcher");
    auto window = FindGameWindow();
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message(), "game window not found");

    auto zones = CaptureZones(config::DefaultConfig());
    ASSERT_FALSE(zones);
    EXPECT_EQ(zones.error().message(), "game window not found");
    auto view = FindGameView(false);
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error().message(), "game window not found");
  }
  LobbySim spaced(kEmpty, "300x200+40+30", "  dead by DAYLIGHT \t");
  auto window = FindGameWindow();
  ASSERT_TRUE(window) << window.error().message();
  // Bounds are left, top, right, bottom: 300x200 at +40+30 gives 40, 30, 340, 230.
  EXPECT_EQ(window->outer, (Bounds{40, 30, 340, 230}));
}

TEST(GameWindow, FirstOfTwoMatchingWindowsWins) {
  // A title without spaces also matches, and the first of the two windows is the one chosen.
  LobbySim first(kEmpty, "320x240+10+20", "DeadByDaylight");
  LobbySim second(kEmpty, "300x200+500+400", "Dead By Daylight");
  auto window = FindGameWindow();
  ASSERT_TRUE(window) << window.error().message();
  EXPECT_EQ(window->outer, (Bounds{10, 20, 330, 260}));
  EXPECT_EQ(gameView().bounds, (Bounds{10, 20, 330, 260})) << "the content: no frame without a window manager";
}

class InTempDir : public ::testing::Test {
 protected:
  // Each test runs in its own directory for this process, since debug images go to debug_blocks
  // under the working directory. TearDown restores the old directory before removing this one.
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / fmt::format("quelbo_capture_{}", ::getpid());
    std::filesystem::create_directories(m_dir);
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
  }
  void TearDown() override {
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_dir);
  }
  std::filesystem::path m_dir, m_previous;
};

using CaptureZonesTest = InTempDir;

// The smallest value in pixels: low means dark text is present.
auto darkest(const RgbaImage& image) { return *std::min_element(image.pixels.begin(), image.pixels.end()); }

TEST_F(CaptureZonesTest, CutsEveryZoneFromOneCapture) {
  LobbySim sim(lobbyScene(100), "2560x1440+0+0");
  config::Config config = config::DefaultConfig();
  // Appended to the default zones, making five.
  config.Zones.push_back({50, 10, -10, 5});  // normalised: from 1024 to 1280

  auto capture = CaptureZones(config);
  ASSERT_TRUE(capture) << capture.error().message();
  EXPECT_EQ(capture->screen.width, 2560);
  EXPECT_EQ(capture->screen.height, 1440);
  ASSERT_EQ(capture->zones.size(), 5u);
  // Zones are enlarged threefold in each direction: 269 by 169 pixels becomes 807 by 507.
  EXPECT_EQ(capture->zones[0].width, 807) << "949.99 to 1219.97: 269 pixels, three times";
  EXPECT_EQ(capture->zones[0].height, 3 * 169);
  EXPECT_EQ(capture->zones[4].width, 3 * 256);
  EXPECT_EQ(capture->zones[4].height, 3 * 72);

  // Zone 2 is empty: all ground, light after preparation. Zone 0 holds dark text.
  EXPECT_GT(darkest(capture->zones[2]), 200);
  EXPECT_LT(darkest(capture->zones[0]), 50);
  EXPECT_FALSE(std::filesystem::exists("debug_blocks")) << "debug images only with debug 1";

  // With no zones the whole screen is still captured.
  config.Zones.clear();
  auto none = CaptureZones(config);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->screen.width, 2560);
  EXPECT_TRUE(none->zones.empty());
}

TEST_F(CaptureZonesTest, WindowsInFrontOfTheGameChangeNothing) {
  LobbySim sim(lobbyScene(100), "2560x1440+0+0");
  const config::Config config = config::DefaultConfig();
  auto clear = CaptureZones(config);
  ASSERT_TRUE(clear) << clear.error().message();

  // A light window over zones 0 and 1 and part of 2, as QUELBO's own window may lie.
  sim.show(lobbyScene(100, R"(, "cover": {"x": 900, "y": 150, "width": 800, "height": 500})"));
  auto screen = platform::CaptureScreen({900, 150, 1700, 650});
  ASSERT_TRUE(screen);
  EXPECT_GT(screen->rgba[0], 200) << "the cover is on screen";
  auto covered = CaptureZones(config);
  ASSERT_TRUE(covered) << covered.error().message();
  // The cover changes neither the screen nor any zone, so CaptureZones does not take what lies in
  // front of the window.
  EXPECT_EQ(covered->screen.pixels, clear->screen.pixels);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(covered->zones[i].pixels, clear->zones[i].pixels) << "zone " << i;
  EXPECT_TRUE(shows(GameScreen::lobby, 100));
}

TEST_F(CaptureZonesTest, ZonesFollowTheWindowsSize) {
  // The window is larger than the 2560x1440 display.
  LobbySim sim(lobbyScene(100), "3840x2160+0+0");  // larger than the screen
  auto capture = CaptureZones(config::DefaultConfig());
  ASSERT_TRUE(capture) << capture.error().message();
  EXPECT_EQ(capture->screen.width, 3840);
  // 10.546% of 3840 is 404.97, which truncates to 404 and is then tripled.
  EXPECT_EQ(capture->zones[0].width, 3 * 404) << "10.546% of 3840, truncated";
  EXPECT_LT(darkest(capture->zones[3]), 50) << "zone 3 lies beyond the screen's edge, and still shows its text";
}

// Each zone is written raw and processed. The processed file is three times as wide and holds the
// same pixels as the returned zone.
TEST_F(CaptureZonesTest, DebugCapturesDisplayZeroAndWritesEveryCut) {
  // Titled otherwise: with debug 1 the game window is not searched at all.
  LobbySim sim(lobbyScene(100), "2560x1440+0+0", "Something else");
  config::Config config = config::DefaultConfig();
  config.Debug = config::DebugLevel::on;
  auto capture = CaptureZones(config);
  ASSERT_TRUE(capture) << capture.error().message();
  ASSERT_EQ(capture->zones.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto raw = ReadPNGFile(fmt::format("debug_blocks/raw_player_{}.png", i));
    auto processed = ReadPNGFile(fmt::format("debug_blocks/processed_player_{}.png", i));
    ASSERT_TRUE(raw && processed);
    EXPECT_EQ(processed->width, 3 * raw->width);
    EXPECT_EQ(processed->pixels, capture->zones[i].pixels);
  }
}

// At each scale the lobby scores under its threshold of 15000, so lower is better. The result
// screen uses 18000. Scale 72 has no template and errors.
TEST(Detection, EachScreenIsRecognisedAtItsScale) {
  LobbySim sim(kEmpty, "2560x1440+0+0");
  for (int scale : {70, 85, 100}) {
    SCOPED_TRACE(scale);
    sim.show(lobbyScene(scale));
    auto lobby = CheckScreen(gameView(), GameScreen::lobby, scale);
    auto result = CheckScreen(gameView(), GameScreen::result, scale);
    ASSERT_TRUE(lobby && result);
    EXPECT_TRUE(lobby->found) << "best " << lobby->bestScore;
    EXPECT_LT(lobby->bestScore, 15000);
    EXPECT_EQ(lobby->threshold, 15000);
    EXPECT_FALSE(result->found) << "best " << result->bestScore;
    EXPECT_EQ(result->threshold, 18000);

    sim.show(resultScene(scale));
    EXPECT_TRUE(shows(GameScreen::result, scale));
    EXPECT_FALSE(shows(GameScreen::lobby, scale));
    EXPECT_TRUE(shows(GameScreen::result, scale, true)) << "debug: relative to display 0";

    sim.show(kEmpty);
    EXPECT_FALSE(shows(GameScreen::lobby, scale));
    EXPECT_FALSE(shows(GameScreen::result, scale));
  }
  auto unknown = CheckScreen(gameView(), GameScreen::lobby, 72);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().message().starts_with("failed to read template for scale 72: "));
}

// Interface scales at three resolutions, the game's own and the window's size at once:
// each template is found at its place, and only the game's sits there. (The App's scale
// search is tried at every scale and resolution in app_x11_test.)
TEST(Detection, TheScaleWhoseTemplateSitsAtItsPlaceIsTheGames) {
  // Template scales to try at each height; widths follow 16:9, so 1080 gives 1920.
  const std::vector<std::pair<int, std::vector<int>>> views = {
      {1080, {70, 95}}, {1440, {70, 75, 80, 85, 90, 95, 100}}, {2160, {75, 100}}};
  for (const auto& [height, scales] : views) {
    const int width = height * 16 / 9;
    LobbySim sim(kEmpty, fmt::format("{}x{}+0+0", width, height));
    for (const int scale : scales) {
      SCOPED_TRACE(fmt::format("{}x{} at {}%", width, height, scale));
      sim.show(lobbyScene(scale));
      EXPECT_TRUE(shows(GameScreen::lobby, scale));
      EXPECT_EQ(nearestScale(GameScreen::lobby), scale);
      sim.show(resultScene(scale));
      EXPECT_TRUE(shows(GameScreen::result, scale));
      EXPECT_EQ(nearestScale(GameScreen::result), scale);
      // On a result screen, NearestScale for the lobby finds no scale.
      EXPECT_EQ(nearestScale(GameScreen::lobby), 0) << "no lobby";
    }
  }
}

TEST(Detection, AGameStretchedToItsWindowIsFoundAtTheWindowsSize) {
  // A 1920x1080 game stretched over a 2560x1440 window is still recognised at scale 80.
  LobbySim sim(lobbyScene(80, R"(, "resolution_x": 1920, "resolution_y": 1080)"), "2560x1440+0+0");
  EXPECT_TRUE(shows(GameScreen::lobby, 80));
  EXPECT_EQ(nearestScale(GameScreen::lobby), 80);
}

}  // namespace
}  // namespace quelbo::capture
