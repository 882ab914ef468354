// The App with every real part: the lobby simulator's window on a private X display, the
// X11 capture and hotkey, the real Tesseract and a real review service.
#include <fmt/format.h>

#include "app_fixture.hpp"
#include "backend/capture/lobby_sim.hpp"
#include "platform/process.hpp"

namespace quelbo::app::testing {
namespace {

using quelbo::testing::LobbySim;

const std::string kLobby = R"({"screen": "lobby", "scale": 100, "slots": [
    {"character": "DWIGHT FAIRFIELD", "nickname": "Ghostly42"},
    {"character": "MEG THOMAS", "nickname": "no_hope_99"},
    {"character": "FENG MIN", "nickname": "Ghostface_Fan"},
    {"character": "CLAUDETTE MOREL", "nickname": "[TTV]Hook-Me"}]})";
const std::string kResult = R"({"screen": "result", "scale": 100})";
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
  auto pressed =
      process::Run({.program = "xdotool", .arguments = {"key", "alt+n"}, .timeout = std::chrono::seconds(30)});
  ASSERT_TRUE(pressed && pressed->success());

  const std::vector<Event> events = m_shell.WaitFor("lobby_detected", 1);
  EXPECT_EQ(publishedNicknames(events), kNicknames);
  EXPECT_EQ(m_app->PartySnapshot().lockedLobbySlots.size(), 1u);  // the one the service knows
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

}  // namespace
}  // namespace quelbo::app::testing
