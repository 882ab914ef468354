// The lobby scan against a real review service, with prepared zone readings.
#include "app_fixture.hpp"
#include "backend/security/keys.hpp"
#include "platform/process.hpp"

namespace quelbo::app::testing {
namespace {

std::vector<std::string> nicknamesOf(const json::Value& players) {
  std::vector<std::string> nicknames;
  for (const auto& player : players) nicknames.push_back(player.at("nickname").get<std::string>());
  return nicknames;
}

const std::vector<ocr::OCRResult> kFourPlayers = {Reading("Meg Thomas", "alice_99"), Reading("Dwight Fairfield", "Bob"),
                                                  Reading("Feng Min", "Carol"), Reading("Nea Karlsson", "Dave")};

TEST_F(AppTest, FirstScanLooksUpEveryoneOnceAndTheSameLobbyAgainNotAtAll) {
  StartApp([](config::Config& record) { record.Debug = config::DebugLevel::on; });
  Seed({"ALICE_99", "BOB", "CAROL", "DAVE"});
  m_screen->Show(kFourPlayers);

  m_app->processScreen();
  std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], StatusEvent("Capturing screen..."));
  EXPECT_EQ(events[1], StatusEvent("Running OCR..."));
  EXPECT_EQ(events[2].name, "lobby_detected");
  EXPECT_EQ(events[3], StatusEvent("Done! Players found: 4"));
  const json::Value& players = events[2].payload;
  EXPECT_EQ(nicknamesOf(players), (std::vector<std::string>{"ALICE_99", "BOB", "CAROL", "DAVE"}));
  EXPECT_EQ(players[0].at("character"), "MEG THOMAS");
  EXPECT_EQ(players[0].at("avg_rating_survivor"), 4);
  EXPECT_EQ(players[0].at("survivor_reviews").size(), 1u);
  EXPECT_EQ(PlayerLookups(), 1);
  EXPECT_EQ(m_app->PartySnapshot().lockedLobbySlots.size(), 4u);
  // Debug mode keeps a picture of each published lobby.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir / "screens"), {}), 1);

  m_app->processScreen();
  EXPECT_EQ(m_shell.Take(), (std::vector<Event>{StatusEvent("Capturing screen..."), StatusEvent("Running OCR..."),
                                                StatusEvent("Done! Players found: 4")}));
  EXPECT_EQ(PlayerLookups(), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir / "screens"), {}), 1);
}

TEST_F(AppTest, UnknownAndAnonymousPlayersGetBlankRecordsAndEmptyZonesAreSkipped) {
  StartApp();
  m_screen->Show(
      {Reading("Meg Thomas", "Stranger"), Reading("Empty", "LOBBY"), Reading("", ""), Reading("Feng Min", "Feng Min")});
  m_app->processScreen();
  const std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 4u);
  const json::Value& players = events[2].payload;
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(json::Dump(players[0]),
            R"({"nickname":"STRANGER","avg_rating_killer":0,"avg_rating_survivor":0,"killer_reviews":[],)"
            R"("survivor_reviews":[],"read_as":"","ambiguous":false,"candidates":[],"character":"MEG THOMAS",)"
            R"("is_anonymous":false})");
  EXPECT_EQ(players[1].at("is_anonymous"), true);
  EXPECT_EQ(events[3], StatusEvent("Done! Players found: 2"));
  EXPECT_TRUE(m_app->PartySnapshot().lockedLobbySlots.empty());
  const std::vector<LobbyCard> cards = m_app->PartySnapshot().lastLobby;
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].zone, 0);
  EXPECT_EQ(cards[1].zone, 3);

  // Unknown players are asked for again at every scan; anonymous ones never.
  m_app->processScreen();
  EXPECT_EQ(PlayerLookups(), 2);
}

TEST_F(AppTest, ScanThatReadsNoNamesKeepsTheLastLobby) {
  StartApp();
  m_screen->Show(kFourPlayers);
  m_app->processScreen();
  m_shell.Take();

  m_screen->Show({});
  ::testing::internal::CaptureStderr();
  m_app->processScreen();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("OCR found 0 names. Keeping previous lobby cache to preserve match data."), std::string::npos);
  EXPECT_EQ(m_shell.Take().back(), StatusEvent("Done! Players found: 0"));
  EXPECT_EQ(m_app->PartySnapshot().lastLobby.size(), 4u);
}

TEST_F(AppTest, LockedSlotFollowsSimilarReadingsAndIsReleasedForAnotherPlayer) {
  StartApp();
  Seed({"ALICE_99"});
  m_screen->Show({Reading("Meg", "ALICE_99")});
  m_app->processScreen();
  m_shell.Take();

  m_screen->Show({Reading("Meg", "ALICE_9")});  // one edit away: still Alice, nothing new
  m_app->processScreen();
  EXPECT_EQ(m_shell.Take().size(), 3u);

  m_screen->Show({Reading("Meg", "BOBBY_X")});
  m_app->processScreen();
  const std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(nicknamesOf(events[2].payload), std::vector<std::string>{"BOBBY_X"});
  EXPECT_TRUE(m_app->PartySnapshot().lockedLobbySlots.empty());
  EXPECT_EQ(PlayerLookups(), 2);  // the other player is looked up by the scan that releases the slot
  m_app->processScreen();
  EXPECT_EQ(PlayerLookups(), 3);  // unknown to the service: asked again
}

TEST_F(AppTest, HandCorrectionHoldsItsSlotAndCorrectsSimilarReadingsElsewhere) {
  StartApp();
  Seed({"John"});
  m_screen->Show({Reading("Meg", "J0HN"), Reading("Feng", "Carol")});
  m_app->processScreen();
  m_shell.Take();

  ASSERT_TRUE(m_app->UpdatePlayerNickname(0, "J0HN", "John"));
  PartyState party = m_app->PartySnapshot();
  EXPECT_EQ(party.lastLobby[0].nickname, "John");
  EXPECT_EQ(party.manualOverrides.at("J0HN"), "John");
  EXPECT_EQ(party.lockedLobbySlots.at(0).Player.AvgRatingSurvivor, 4);
  EXPECT_TRUE(party.manuallyEditedSlots.at(0));

  // The zone still reads J0HN, then something else entirely: the corrected slot stays.
  for (const char* reading : {"J0HN", "SOMEBODY_ELSE"}) {
    m_screen->Show({Reading("Meg", reading), Reading("Feng", "Carol")});
    m_app->processScreen();
    EXPECT_EQ(m_shell.Take().size(), 3u) << reading;
  }

  // Another slot reading JOHN (one edit from J0HN) shows the correction, looked up.
  NextSecond();  // the correction asked for John already
  m_screen->Show({Reading("Meg", "J0HN"), Reading("Feng", "JOHN")});
  m_app->processScreen();
  const std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(nicknamesOf(events[2].payload), (std::vector<std::string>{"John", "John"}));
  EXPECT_EQ(events[2].payload[1].at("avg_rating_survivor"), 4);
}

TEST_F(AppTest, BanIsReportedAndThePartyShownWithoutRecordsOrLocks) {
  StartApp();
  Seed({"ALICE"});
  const auto keys = security::GetOrGenerateKeys();
  ASSERT_TRUE(keys);
  process::Command ban;
  ban.program = quelbo::testing::ServiceProcess::ExecutablePath();
  ban.arguments = {"ban", "--hardware-id", keys->HardwareID, "--database", DatabaseURL()};
  ban.timeout = 60s;
  auto banned = process::Run(ban);
  ASSERT_TRUE(banned && banned->success()) << (banned ? banned->standardError : banned.error().message());

  m_screen->Show({Reading("Meg", "ALICE")});
  m_app->processScreen();
  std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2], (Event{"banned", "You have been banned for suspicious activity."}));
  EXPECT_EQ(events[3].payload[0].at("avg_rating_survivor"), 0);
  EXPECT_TRUE(m_app->PartySnapshot().lockedLobbySlots.empty());

  // Saving the match reports the ban too, and keeps the party for another try.
  Status saved = m_app->SaveMatchWithReviews("", "", {}, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Hardware ID banned");
  EXPECT_EQ(m_shell.Take(), (std::vector<Event>{{"banned", "You have been banned for suspicious activity."}}));
  EXPECT_EQ(nicknamesOf(m_app->PartySnapshot().lastLobby), std::vector<std::string>{"ALICE"});
}

// A player the user rated low before: named once per party on the desktop and to the
// page; never the user's own nickname nor an anonymous slot; nothing with alerts off.
TEST_F(AppTest, FlaggedPlayerIsAnnouncedOncePerPartyUnlessAlertsAreOff) {
  StartApp([](config::Config& record) { record.MyNickname = "Me_Main"; });
  Seed({"ROGUE", "ME_MAIN", "FENG MIN"}, 1);
  Seed({"FRIEND"}, 5);
  m_screen->Show(
      {Reading("Meg", "Rogue"), Reading("Feng", "ME_MAIN"), Reading("Feng Min", "Feng Min"), Reading("Nea", "Friend")});
  m_app->processScreen();
  std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].name, "lobby_detected");
  EXPECT_EQ(events[3], (Event{"player_flagged", {{"nickname", "ROGUE"}, {"reason", "you rated them ★1"}}}));
  EXPECT_EQ(m_shell.TakeNotifications(),
            std::vector<std::string>{"Flagged player in your lobby: ROGUE\nyou rated them ★1"});

  // Another player joins: the flagged one is not named again.
  m_screen->Show({Reading("Meg", "Rogue"), Reading("Feng", "ME_MAIN"), Reading("Jake", "Stranger")});
  m_app->processScreen();
  EXPECT_TRUE(m_shell.TakeNotifications().empty());

  // A new party names him again, unless the user turned alerts off.
  m_app->TriggerManualCapture();
  EXPECT_EQ(m_shell.TakeNotifications().size(), 1u);
  m_shell.Take();
  ASSERT_TRUE(m_app->UpdateAlertSettings(false, 9));
  EXPECT_EQ(m_app->GetConfig().AlertThreshold, 2);  // out of range: kept
  m_app->TriggerManualCapture();
  EXPECT_TRUE(m_shell.TakeNotifications().empty());
  for (const Event& event : m_shell.Take()) EXPECT_NE(event.name, "player_flagged");
}

TEST_F(AppTest, FailedCaptureOrServiceLeavesThePartyAlone) {
  StartApp();
  m_screen->FailCapture("game window not found");
  m_app->processScreen();
  EXPECT_EQ(m_shell.Take(), (std::vector<Event>{StatusEvent("Capturing screen..."),
                                                StatusEvent("Capture error: game window not found")}));

  // A service that is down: the players still show, without records, and the page is
  // told why before the scan's last status.
  ASSERT_TRUE(m_service->Stop());
  m_screen->Show({Reading("Meg", "ALICE")});
  m_app->processScreen();
  const std::vector<Event> events = m_shell.Take();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].name, "status");
  EXPECT_TRUE(events[2].payload.get<std::string>().starts_with("Review service unreachable: ")) << events[2].payload;
  EXPECT_EQ(events[3].payload[0].at("nickname"), "ALICE");
  EXPECT_EQ(events[4], StatusEvent("Done! Players found: 1"));
  EXPECT_TRUE(m_app->PartySnapshot().lockedLobbySlots.empty());
}

}  // namespace
}  // namespace quelbo::app::testing
