// The App with every real part: the lobby simulator's window on a private X display, the
// X11 capture and hotkey, the real Tesseract and a real review service. The tests named
// ...OnWayland, and a few others again, run as clients of XWayland in a headless Weston
// session (app_wayland_test in CMakeLists.txt).
#include <fmt/format.h>

#include "app_fixture.hpp"
#include "backend/capture/lobby_sim.hpp"
#include "platform/process.hpp"
#include "platform/screen.hpp"

namespace quelbo::app::testing {
namespace {

using quelbo::testing::LobbySim;

const std::string kSlots = R"("slots": [
    {"character": "DWIGHT FAIRFIELD", "nickname": "Ghostly42"},
    {"character": "MEG THOMAS", "nickname": "no_hope_99"},
    {"character": "FENG MIN", "nickname": "Ghostface_Fan"},
    {"character": "CLAUDETTE MOREL", "nickname": "[TTV]Hook-Me"}])";
const std::string kLobby = R"({"screen": "lobby", "scale": 100, )" + kSlots + "}";
const std::string kResult = R"({"screen": "result", "scale": 100})";
// Another window over the first two slots (from x 900 to 1600 on a 2560-wide game), as
// QUELBO's own window may lie when the user leaves it where it opened.
const std::string kCover = R"("cover": {"x": 900, "y": 150, "width": 700, "height": 500})";
const std::vector<std::string> kNicknames = {"GHOSTLY42", "NO_HOPE_99", "GHOSTFACE_FAN", "[TTV]HOOK-ME"};

std::vector<std::string> publishedNicknames(const std::vector<Event>& events) {
  for (const Event& event : events) {
    if (event.name != "lobby_detected") continue;
    std::vector<std::string> nicknames;
    for (const auto& player : event.payload) nicknames.push_back(player.at("nickname"));
    return nicknames;
  }
  return {};
}

void pressAltN() {
  auto pressed =
      process::Run({.program = "xdotool", .arguments = {"key", "alt+n"}, .timeout = std::chrono::seconds(30)});
  ASSERT_TRUE(pressed && pressed->success());
}

void useTheFullScreen(config::Config& record) {
  record = config::DefaultConfig();
  record.ResolutionX = 2560;
  record.ResolutionY = 1440;
  record.UxScale = 100;
}

TEST_F(AppTest, HotkeyPressScansTheSimulatedLobby) {
  LobbySim sim(kLobby, "2560x1440+0+0");
  StartApp(
      [&](config::Config& record) {
        useTheFullScreen(record);
        record.Mode = config::DetectionMode::hotkey;
        record.Hotkey = "Alt+N";
        record.ApiURL = ApiURL();
      },
      {}, MakeScreenReader());
  Seed({"GHOSTLY42"});
  pressAltN();

  const std::vector<Event> events = m_shell.WaitFor("lobby_detected", 1);
  EXPECT_EQ(publishedNicknames(events), kNicknames);
  EXPECT_EQ(m_app->PartySnapshot().lockedLobbySlots.size(), 1u);  // the one the service knows
}

TEST_F(AppTest, WindowsInFrontOfTheGameHideNoPlayer) {
  LobbySim sim(R"({"screen": "lobby", "scale": 100, )" + kCover + ", " + kSlots + "}", "2560x1440+0+0");
  for (const auto mode : {config::DetectionMode::hotkey, config::DetectionMode::automatic}) {
    SCOPED_TRACE(json::Choice<config::DetectionMode>(mode).Spelled());
    StartApp(
        [&](config::Config& record) {
          useTheFullScreen(record);
          record.Mode = mode;
          record.Hotkey = "Alt+N";
          record.ApiURL = ApiURL();
        },
        {}, MakeScreenReader());
    if (mode == config::DetectionMode::hotkey) pressAltN();
    EXPECT_EQ(publishedNicknames(m_shell.WaitFor("lobby_detected", 1)), kNicknames);
  }
}

// Settings left as they come (interface scale 100, resolution 2560 x 1440) and a game at
// another resolution and scale, its players' names in another font: the lobby is found,
// read, and its scale remembered.
TEST_F(AppTest, AutoModeNeedsNoResolutionOrScaleFromTheUser) {
  LobbySim sim(R"({"screen": "lobby", "scale": 80, "font": "Liberation Sans", )" + kSlots + "}", "1920x1080+0+0");
  StartApp(
      [&](config::Config& record) {
        record = config::DefaultConfig();
        record.Mode = config::DetectionMode::automatic;
        record.ApiURL = ApiURL();
      },
      {}, MakeScreenReader());
  const std::vector<Event> events = m_shell.WaitFor("lobby_detected", 1);
  EXPECT_EQ(publishedNicknames(events), kNicknames);
  EXPECT_EQ(std::ranges::count(events, Event{"scale_detected", 80}), 1);
  EXPECT_EQ(config::LoadConfig(ConfigFile())->UxScale, 80);
  EXPECT_EQ(config::LoadConfig(ConfigFile())->ResolutionX, 2560) << "the setting stays as the user left it";

  sim.show(R"({"screen": "result", "scale": 80})");  // a party is known: the match ends
  EXPECT_EQ(m_shell.WaitFor("match_ended", 1).back().payload, json::ToValue(kNicknames));
}

TEST_F(AppTest, AutoModeScansTheLobbyAndReportsTheMatchEnd) {
  LobbySim sim(kLobby, "2560x1440+0+0");
  StartApp(
      [&](config::Config& record) {
        useTheFullScreen(record);
        record.Mode = config::DetectionMode::automatic;
        record.ApiURL = ApiURL();
      },
      {}, MakeScreenReader());
  EXPECT_EQ(publishedNicknames(m_shell.WaitFor("lobby_detected", 1)), kNicknames);

  sim.show(kResult);
  const std::vector<Event> events = m_shell.WaitFor("match_ended", 3);
  std::vector<Clock::time_point> reports;
  for (const Event& event : events) {
    if (event.name != "match_ended") continue;
    EXPECT_EQ(event.payload, json::ToValue(kNicknames));
    reports.push_back(event.emitted);
  }
  ASSERT_EQ(reports.size(), 3u);
  // Reports start more than 2 s apart; the events follow their start by a moment that
  // varies a little, hence the allowance.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i] - reports[i - 1], 2s - 100ms);
}

// Every interface scale at three resolutions against the settings as they come (scale
// 100, resolution 2560 x 1440): each screen is seen, and the game's scale found.
TEST(ScaleSearchOnScreen, EveryScaleAtEveryResolutionWithTheDefaultSettings) {
  const config::Config defaults = config::DefaultConfig();
  const std::unique_ptr<ScreenReader> reader = MakeScreenReader();
  for (auto [width, height] : {std::pair{1920, 1080}, {2560, 1440}, {3840, 2160}}) {
    LobbySim sim(R"({"screen": "empty"})", fmt::format("{}x{}+0+0", width, height));
    for (const int scale : capture::kInterfaceScales) {
      for (const std::string screen : {"lobby", "result"}) {
        SCOPED_TRACE(fmt::format("{} at {}x{} and {}%", screen, width, height, scale));
        sim.show(fmt::format(R"({{"screen": "{}", "scale": {}}})", screen, scale));
        ScaleSearch search;  // a new run
        const auto shown = screen == "lobby" ? capture::GameScreen::lobby : capture::GameScreen::result;
        auto answer = search.Look(*reader, defaults, shown, ScaleSearch::Reach::all);
        ASSERT_TRUE(answer) << answer.error().message();
        EXPECT_TRUE(answer->showing);
        EXPECT_EQ(answer->newScale.value_or(100), scale);
        const auto other = screen == "lobby" ? capture::GameScreen::result : capture::GameScreen::lobby;
        EXPECT_FALSE(search.Look(*reader, defaults, other, ScaleSearch::Reach::all)->showing);
      }
    }
  }
}

std::vector<Event> notices(const std::vector<Event>& events) {
  std::vector<Event> found;
  std::ranges::copy_if(events, std::back_inserter(found), [](const Event& e) { return e.name == "notice"; });
  return found;
}

void hotkeyMode(config::Config& record) {
  useTheFullScreen(record);
  record.Mode = config::DetectionMode::hotkey;
  record.Hotkey = "Alt+N";
}

TEST_F(AppTest, NothingToTellAboutTheHotkeyOnAnXServerOfItsOwn) {
  StartApp(hotkeyMode, {}, MakeScreenReader());
  m_app->pageReady();
  EXPECT_TRUE(notices(m_shell.Take()).empty());
}

TEST_F(AppTest, TheHotkeysLimitIsToldOnceWhenThePageIsReadyOnWayland) {
  StartApp(hotkeyMode, {}, MakeScreenReader());
  EXPECT_TRUE(notices(m_shell.Take()).empty()) << "no page to show it to yet";
  m_app->pageReady();
  const std::vector<Event> told = notices(m_shell.Take());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].payload.get<std::string>().starts_with("This is a Wayland desktop: the hotkey works only"));

  ASSERT_TRUE(m_app->UpdateConfig(config::DetectionMode::hotkey, "Alt+M", 100, config::Engine::tesseract));
  EXPECT_TRUE(notices(m_shell.Take()).empty()) << "once a run";
}

// XWayland keeps no picture of the whole screen: the root window reads black where the
// game shows (which is why QUELBO reads the game window's own pixels).
TEST_F(AppTest, OnlyTheGameWindowsOwnPixelsCanBeReadOnWayland) {
  LobbySim sim(kLobby, "2560x1440+0+0");
  auto view = capture::FindGameView(false);
  ASSERT_TRUE(view) << view.error().message();
  // Light pixels: the game's text on its dark ground.
  auto lit = [](const std::vector<std::uint8_t>& rgba) {
    int count = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) count += rgba[i] > 100;
    return count;
  };
  auto screen = platform::CaptureScreen(view->bounds);
  ASSERT_TRUE(screen) << screen.error().message();
  EXPECT_EQ(lit(screen->rgba), 0) << "the screen shows nothing of the game";
  auto own = capture::CaptureView(*view, {0, 0, view->width(), view->height()});
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_GT(lit(own->pixels), 1000);
}

}  // namespace
}  // namespace quelbo::app::testing
