// Window search, zone capture and screen detection against the lobby simulator on the
// private 2560x1440 X display of tests/run-x11.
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

const std::string kEmpty = R"({"screen": "empty"})";

std::string lobbyScene(int scale) {
  return fmt::format(R"({{"screen": "lobby", "scale": {}, "slots": [
    {{"character": "DWIGHT FAIRFIELD", "nickname": "Ghostface_Fan"}}, {{"nickname": "OnlyNick"}},
    {{}}, {{"character": "MEG THOMAS", "nickname": "xX_Shadow_Xx"}}]}})",
                     scale);
}

std::string resultScene(int scale) { return fmt::format(R"({{"screen": "result", "scale": {}}})", scale); }

TEST(GameWindow, TitleIsTrimmedAndCaseBlindButWhole) {
  {
    LobbySim suffix(kEmpty, "300x200+0+0", "Dead by Daylight - Launcher");
    auto bounds = GetGameWindowBounds();
    ASSERT_FALSE(bounds);
    EXPECT_EQ(bounds.error().message(), "game window not found");

    auto zones = CaptureZones(config::DefaultConfig());
    ASSERT_FALSE(zones);
    EXPECT_EQ(zones.error().message(), "game window not found");
    auto check = CheckLobbyAuto(100, 2560, 1440, 0);
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().message(), "game window not found");
  }
  LobbySim spaced(kEmpty, "300x200+40+30", "  dead by DAYLIGHT \t");
  auto bounds = GetGameWindowBounds();
  ASSERT_TRUE(bounds) << bounds.error().message();
  EXPECT_EQ(*bounds, (Bounds{40, 30, 340, 230}));
}

TEST(GameWindow, FirstOfTwoMatchingWindowsWins) {
  LobbySim first(kEmpty, "320x240+10+20", "DeadByDaylight");
  LobbySim second(kEmpty, "300x200+500+400", "Dead By Daylight");
  auto bounds = GetGameWindowBounds();
  ASSERT_TRUE(bounds) << bounds.error().message();
  EXPECT_EQ(*bounds, (Bounds{10, 20, 330, 260}));
}

class InTempDir : public ::testing::Test {
 protected:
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

TEST_F(CaptureZonesTest, CutsEveryZoneFromOneCapture) {
  LobbySim sim(lobbyScene(100), "2560x1440+0+0");
  config::Config config = config::DefaultConfig();
  config.Zones.push_back({50, 10, -10, 5});  // normalised: from 1024 to 1280

  auto capture = CaptureZones(config);
  ASSERT_TRUE(capture) << capture.error().message();
  EXPECT_EQ(capture->screen.width, 2560);
  EXPECT_EQ(capture->screen.height, 1440);
  ASSERT_EQ(capture->zones.size(), 5u);
  EXPECT_EQ(capture->zones[0].width, 807) << "949.99 to 1219.97: 269 pixels, three times";
  EXPECT_EQ(capture->zones[0].height, 3 * 169);
  EXPECT_EQ(capture->zones[4].width, 3 * 256);
  EXPECT_EQ(capture->zones[4].height, 3 * 72);

  // Zone 2 is empty: all ground, light after preparation. Zone 0 holds dark text.
  auto darkest = [](const RgbaImage& image) { return *std::min_element(image.pixels.begin(), image.pixels.end()); };
  EXPECT_GT(darkest(capture->zones[2]), 200);
  EXPECT_LT(darkest(capture->zones[0]), 50);
  EXPECT_FALSE(std::filesystem::exists("debug_blocks")) << "debug images only with debug 1";

  config.Zones.clear();
  auto none = CaptureZones(config);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->screen.width, 2560);
  EXPECT_TRUE(none->zones.empty());
}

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

TEST(Detection, EachScreenIsRecognisedAtItsScaleAndNoOther) {
  LobbySim sim(kEmpty, "2560x1440+0+0");
  for (int scale : {70, 85, 100}) {
    SCOPED_TRACE(scale);
    sim.show(lobbyScene(scale));
    auto lobby = CheckLobbyAuto(scale, 2560, 1440, 0);
    auto result = CheckResultAuto(scale, 2560, 1440, 0);
    ASSERT_TRUE(lobby && result);
    EXPECT_TRUE(lobby->found) << "best " << lobby->bestScore;
    EXPECT_LT(lobby->bestScore, 15000);
    EXPECT_EQ(lobby->threshold, 15000);
    EXPECT_FALSE(result->found) << "best " << result->bestScore;
    EXPECT_EQ(result->threshold, 18000);

    sim.show(resultScene(scale));
    EXPECT_TRUE(CheckResultAuto(scale, 2560, 1440, 0)->found);
    EXPECT_FALSE(CheckLobbyAuto(scale, 2560, 1440, 0)->found);
    EXPECT_TRUE(CheckResultAuto(scale, 2560, 1440, 1)->found) << "debug: relative to display 0";

    sim.show(kEmpty);
    EXPECT_FALSE(CheckLobbyAuto(scale, 2560, 1440, 0)->found);
    EXPECT_FALSE(CheckResultAuto(scale, 2560, 1440, 0)->found);
  }
}

TEST(Detection, PositionFollowsTheConfiguredResolution) {
  LobbySim sim(lobbyScene(100), "1920x1080+0+0");
  EXPECT_TRUE(CheckLobbyAuto(100, 1920, 1080, 0)->found);
  EXPECT_FALSE(CheckLobbyAuto(100, 2560, 1440, 0)->found) << "looks where the label is not";

  auto unknown = CheckLobbyAuto(72, 1920, 1080, 0);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().message().starts_with("failed to read template for scale 72: "));
}

}  // namespace
}  // namespace quelbo::capture
