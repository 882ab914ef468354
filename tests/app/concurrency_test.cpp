// A scan on the watcher's thread, page calls on threads of their own and settings changes
// that restart the watcher, all at once. Meant for ThreadSanitizer as much as for the
// invariants checked at the end.
#include "app_fixture.hpp"

namespace quelbo::app::testing {
namespace {

TEST_F(AppTest, ScansPageCallsAndTheWatcherRunTogether) {
  StartApp(
      [](config::Config& record) {
        record.ResolutionX = 2560;
        record.ResolutionY = 1440;
      },
      {.tick = 2ms, .reportGap = 5ms, .scanGap = 0ms});
  m_screen->Show({Reading("Meg", "ALICE"), Reading("", ""), Reading("Feng", "BOB"), Reading("Nea", "CAROL")});
  m_screen->SetScreens(true, true);
  m_shell.WaitFor("lobby_detected", 1);

  std::vector<std::jthread> callers;
  callers.emplace_back([&] {
    for (int i = 0; i < 10; ++i) (void)m_app->UpdatePlayerNickname(i % 3, "BOB", "Bob_" + std::to_string(i));
  });
  callers.emplace_back([&] {
    for (int i = 0; i < 10; ++i) (void)m_app->RescanPlayer(i % 3);
  });
  callers.emplace_back([&] {
    for (int i = 0; i < 5; ++i) {
      (void)m_app->SaveParty();
      m_app->TriggerManualCapture();
      (void)m_app->CheckEndgameScreen();
    }
  });
  callers.emplace_back([&] {
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(m_app->UpdateConfig(config::DetectionMode::automatic, "", 70 + i, config::Engine::tesseract));
      EXPECT_EQ(m_app->GetConfig().Mode.Value(), config::DetectionMode::automatic);
    }
  });
  callers.clear();

  // Nothing was torn: the party state's invariants hold.
  const PartyState party = m_app->PartySnapshot();
  // Each card comes from a zone of its own, in zone order.
  EXPECT_EQ(std::ranges::adjacent_find(party.lastLobby, std::greater_equal<>{}, &LobbyCard::zone),
            party.lastLobby.end());
  for (const auto& [zone, edited] : party.manuallyEditedSlots) EXPECT_TRUE(party.lockedLobbySlots.contains(zone));
  EXPECT_EQ(party.lobbyOcrPaused, party.partySaved);
  m_app.reset();  // waits for the watchers and anything they were doing
  EXPECT_GT(std::ranges::count(m_shell.Take(), std::string("match_ended"), &Event::name), 0);
}

}  // namespace
}  // namespace quelbo::app::testing
