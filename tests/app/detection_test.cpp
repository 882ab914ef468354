// Start-up, settings, detection modes and the page's refresh and end-of-match check.
#include "app_fixture.hpp"
#include "platform/file.hpp"

namespace quelbo::app::testing {
namespace {

using ModeChoice = json::Choice<config::DetectionMode>;
using EngineChoice = json::Choice<config::Engine>;

TEST_F(AppTest, StartupFallsBackFromUnusableEnginesAndSavesTheFix) {
  for (const char* engine : {"paddlellm", "paddleocr"}) {
    SCOPED_TRACE(engine);
    StartApp([&](config::Config& record) { record.OcrEngine = EngineChoice(engine); });
    EXPECT_EQ(m_app->GetConfig().OcrEngine.Spelled(), "tesseract");
    EXPECT_EQ(config::LoadConfig(ConfigFile())->OcrEngine.Spelled(), "tesseract");
  }
  // Engine names are matched exactly, so "Tesseract" is not taken for either rejected name and is
  // kept as spelled.
  StartApp([&](config::Config& record) { record.OcrEngine = EngineChoice("Tesseract"); });  // exact names only
  EXPECT_EQ(m_app->GetConfig().OcrEngine.Spelled(), "Tesseract");
}

TEST_F(AppTest, MalformedSettingsGiveDefaultsAndStayUntouched) {
  StartApp();
  m_app.reset();
  // The first App is gone before the file is overwritten with text that is not JSON, so only the
  // App built next reads it.
  ASSERT_TRUE(file::WriteAtomically(ConfigFile(), "{ not json"));
  // Built by hand so the hotkey factory fails: start-up must then emit exactly one event, the
  // hotkey status, and nothing about the broken file.
  m_app = std::make_unique<App>(AppParts{
      .configFile = ConfigFile(),
      .reviews = std::make_unique<reviews::Client>(ApiURL()),
      .screen = std::make_unique<FakeScreen>(),
      .createHotkeys = [] { return Result<std::unique_ptr<platform::HotkeyService>>(Fail("no display in this test")); },
      .timing = {}});
  m_app->startup(m_shell);
  EXPECT_EQ(m_app->GetConfig().TesseractPath, "tesseract");
  EXPECT_EQ(m_app->GetConfig().Mode.Value(), config::DetectionMode::hotkey);
  EXPECT_EQ(m_shell.Take(), std::vector<Event>{StatusEvent("Failed to register hotkey")});
  // The defaults are used in memory, but the unreadable file is left byte for byte as it was.
  EXPECT_EQ(file::Read(ConfigFile()).value(), "{ not json");
}

TEST_F(AppTest, WindowGeometryIsRestoredAndSavedOnClose) {
  StartApp([](config::Config& record) {
    record.WindowWidth = 1000;
    record.WindowHeight = 700;
    record.WindowX = 100;
    record.WindowY = 50;
  });
  m_app->restoreWindowGeometry();
  EXPECT_EQ(m_shell.size, (Size{1000, 700}));
  EXPECT_EQ(m_shell.position, (Position{100, 50}));

  // Maximised at a larger size: the save keeps the last normal width of 1000 and records only the
  // maximised flag.
  m_shell.maximised = true;
  m_shell.size = {2560, 1440};
  m_app->saveWindowGeometry();
  const config::Config saved = config::LoadConfig(ConfigFile()).value();
  EXPECT_TRUE(saved.WindowMaximised);
  EXPECT_EQ(saved.WindowWidth, 1000);  // the last normal size survives

  m_shell.maximised = false;
  // Restoring after a save with the flag set puts the shell back into the maximised state.
  m_app->restoreWindowGeometry();
  EXPECT_TRUE(m_shell.maximised);
}

TEST_F(AppTest, UpdateConfigKeepsWhatItCannotUseAndAppliesTheMode) {
  StartApp([](config::Config& record) { record.UxScale = 100; });
  struct Case {
    std::string mode, hotkey;
    int64_t scale;
    std::string engine;
    std::string wantMode, wantHotkey;
    int64_t wantScale;
    std::string wantEngine;
    std::vector<Event> wantEvents;
  };
  // The rows run on one App in order, so each starts from the previous row's state. A scale that
  // is not taken keeps the one in use: 65 in row 1 keeps 100 from StartApp, and 101 in row 4 keeps
  // 90 from row 3. An empty hotkey gives Alt+N, both rejected engine names give tesseract, and an
  // empty mode stays spelled as empty.
  const Case cases[] = {
      {"auto", "", 65, "paddleocr", "auto", "Alt+N", 100, "tesseract", {StatusEvent("Auto-detect ON (Scale 100%)")}},
      {"auto", "", 72, "paddlellm", "auto", "Alt+N", 72, "tesseract", {StatusEvent("Auto-detect ON (Scale 72%)")}},
      {"auto",
       "Ctrl+Shift+A+B",
       90,
       "tesseract",
       "auto",
       "Ctrl+Shift+A+B",
       90,
       "tesseract",
       {StatusEvent("Auto-detect ON (Scale 90%)")}},
      {"", "alt+f2", 101, "", "", "alt+f2", 90, "tesseract", {StatusEvent("Invalid hotkey configuration")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + "/" + c.hotkey + "/" + std::to_string(c.scale));
    ASSERT_TRUE(m_app->UpdateConfig(ModeChoice(c.mode), c.hotkey, c.scale, EngineChoice(c.engine)));
    const config::Config live = m_app->GetConfig();
    EXPECT_EQ(live.Mode.Spelled(), c.wantMode);
    EXPECT_EQ(live.Hotkey, c.wantHotkey);
    EXPECT_EQ(live.UxScale, c.wantScale);
    EXPECT_EQ(live.OcrEngine.Spelled(), c.wantEngine);
    // The file is checked as well as the live record, so each accepted change is also saved.
    EXPECT_EQ(config::LoadConfig(ConfigFile())->UxScale, c.wantScale);
    EXPECT_EQ(m_shell.Take(), c.wantEvents);
  }

  // A failed write: the error, the new values in use, the old mode still applied.
  std::filesystem::remove(ConfigFile());
  // A folder where the settings file should be makes the write fail.
  std::filesystem::create_directory(ConfigFile());
  // The call reports the failed write, yet the new scale 80 is in use, and no status event is
  // sent.
  EXPECT_FALSE(m_app->UpdateConfig(config::DetectionMode::automatic, "", 80, config::Engine::tesseract));
  EXPECT_EQ(m_app->GetConfig().UxScale, 80);
  EXPECT_TRUE(m_shell.Take().empty());
}

TEST_F(AppTest, RefreshClearsThePartyAndScansInOrder) {
  StartApp();
  m_screen->Show({Reading("Meg", "ALICE")});
  m_app->processScreen();
  ASSERT_TRUE(m_app->SaveParty());
  ASSERT_TRUE(m_app->UpdatePlayerNickname(0, "ALICE", "Alicia"));
  m_shell.Take();

  // Six events in order: party_saved false, match_reset, the capture status, an event not checked
  // here, the party list, and the final count. The list shows ALICE, not Alicia, because the
  // refresh dropped the correction with the rest of the party.
  m_app->TriggerManualCapture();
  const std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], (Event{"party_saved", false}));
  EXPECT_EQ(events[1], (Event{"match_reset", nullptr}));
  EXPECT_EQ(events[2], StatusEvent("Capturing screen..."));
  EXPECT_EQ(events[4].payload[0].at("nickname"), "ALICE");  // the correction went with the party
  EXPECT_EQ(events[5], StatusEvent("Done! Players found: 1"));
  EXPECT_FALSE(m_app->PartySnapshot().lobbyOcrPaused);
}

TEST_F(AppTest, EndgameCheckNeedsAPartyButNoResolution) {
  // A zero resolution shows that the end-of-match check works without one.
  StartApp([](config::Config& record) { record.ResolutionX = record.ResolutionY = 0; });
  // Before any scan there is no party, and the check fails instead of answering false.
  EXPECT_EQ(m_app->CheckEndgameScreen().error().message(), "no active party detected");
  m_screen->Show({Reading("Meg", "ALICE")});
  m_app->processScreen();
  m_shell.Take();
  EXPECT_EQ(m_app->CheckEndgameScreen(), false);
  // The second flag makes the fake screen show the end-of-match screen; the first flag is the
  // lobby screen.
  m_screen->SetScreens(false, true);
  EXPECT_EQ(m_app->CheckEndgameScreen(), true);
  // The match_ended payload lists the nicknames of the party just scanned.
  EXPECT_EQ(m_shell.Take(), (std::vector<Event>{StatusEvent("Match ended! Unlocking forms..."),
                                                {"match_ended", json::Value::array({"ALICE"})}}));
}

TEST_F(AppTest, HotkeyPressReportsTheMatchEndOrScans) {
  StartApp();
  m_screen->SetScreens(false, true);
  // With no party known, match_ended still goes out, carrying null in place of a list.
  m_app->onHotkey();  // no party known: null
  EXPECT_EQ(m_shell.Take(),
            (std::vector<Event>{StatusEvent("Match ended! Unlocking forms..."), {"match_ended", nullptr}}));

  m_screen->SetScreens(false, false);
  m_screen->Show({Reading("Meg", "ALICE")});
  // The last event is the lobby scan's count, so a press that matches neither screen falls through
  // to a scan.
  m_app->onHotkey();  // neither screen recognised: the lobby is scanned all the same
  EXPECT_EQ(m_shell.Take().back(), StatusEvent("Done! Players found: 1"));
}

TEST_F(AppTest, GameScaleIsFoundAndRememberedOnce) {
  StartApp([](config::Config& record) { record.UxScale = 100; });
  m_screen->Show({Reading("Meg", "ALICE")});
  // The third argument is the scale at which the fake screen's comparison passes; the stored 100
  // fails it.
  m_screen->SetScreens(true, false, 80);
  m_app->onHotkey();  // tries every scale at once
  EXPECT_EQ(m_app->GetConfig().UxScale, 80);
  EXPECT_EQ(config::LoadConfig(ConfigFile())->UxScale, 80);
  const std::vector<Event> events = m_shell.Take();
  EXPECT_EQ(std::ranges::count(events, Event{"scale_detected", 80}), 1);
  EXPECT_EQ(events.back(), StatusEvent("Done! Players found: 1"));
  // One comparison covers every candidate scale, and the scale found is both used and saved.
  EXPECT_EQ(m_screen->comparisons(), 1);

  // The remembered 80 passes again, so no new comparison runs and no scale_detected is sent.
  m_app->onHotkey();  // settled: no comparison, nothing new to remember
  EXPECT_EQ(m_screen->comparisons(), 1);
  EXPECT_EQ(std::ranges::count(m_shell.Take(), "scale_detected", &Event::name), 0);

  // The game's scale changed: the remembered one no longer passes, another does.
  m_screen->SetScreens(true, false, 70);
  m_app->onHotkey();
  EXPECT_EQ(m_app->GetConfig().UxScale, 70);
  // Exactly one more comparison finds 70 once 80 stops passing.
  EXPECT_EQ(m_screen->comparisons(), 2);
}

TEST_F(AppTest, WatcherFindsTheGameScaleOneScaleATick) {
  // With a 10 ms tick the watcher tries one scale per tick, moving from the stored 70 until 100
  // passes and the lobby is reported.
  StartApp([](config::Config& record) { record.UxScale = 70; }, {.tick = 10ms, .reportGap = 1s, .scanGap = 1s});
  m_screen->Show({Reading("Meg", "ALICE")});
  m_screen->SetScreens(true, false, 100);
  const std::vector<Event> events = m_shell.WaitFor("lobby_detected", 1);
  EXPECT_EQ(std::ranges::count(events, Event{"scale_detected", 100}), 1);
  EXPECT_EQ(m_app->GetConfig().UxScale, 100);
  // Destroying the App stops the watcher, and only then is the file read, so the saved 100 is seen
  // without a race.
  m_app.reset();
  EXPECT_EQ(config::LoadConfig(ConfigFile())->UxScale, 100);
}

TEST_F(AppTest, WatcherScansTheLobbyThenReportsTheMatchEndAtItsPace) {
  const WatcherTiming timing{.tick = 10ms, .reportGap = 200ms, .scanGap = 300ms};
  StartApp(
      [](config::Config& record) {
        // Zero resolution: the size is taken from the game's window, and debug on makes the
        // watcher store screens under m_dir.
        record.ResolutionX = record.ResolutionY = 0;  // the game's window tells it
        record.Debug = config::DebugLevel::on;
      },
      timing);
  m_screen->Show({Reading("Meg", "ALICE")});
  m_screen->SetScreens(true, false);
  // The lobby has to be scanned first so the match-end reports carry ALICE.
  m_shell.WaitFor("lobby_detected", 1);

  m_screen->SetScreens(false, true);
  const auto start = Clock::now();
  m_shell.WaitFor("match_ended", 3);
  const auto elapsed = Clock::now() - start;
  m_app.reset();  // stops the watcher
  // Three reports need two full gaps between them.
  EXPECT_GE(elapsed, 2 * timing.reportGap);
  EXPECT_EQ(std::ranges::count(m_shell.Take(), Event{"match_ended", json::Value::array({"ALICE"})}), 3);
  // The screens folder exists only because debug is on.
  EXPECT_TRUE(std::filesystem::exists(m_dir / "screens"));
}

}  // namespace
}  // namespace quelbo::app::testing
