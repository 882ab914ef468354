// Corrections of one slot: typed nicknames and rescans, addressed by card position.
#include "app_fixture.hpp"

namespace quelbo::app::testing {
namespace {

// Zone 1 is empty, so cards 0, 1, 2 come from zones 0, 2, 3.
const std::vector<ocr::OCRResult> kGappedLobby = {Reading("Meg", "ALICE"), Reading("", ""), Reading("Feng", "BOB"),
                                                  Reading("Nea", "CAROL")};

TEST_F(AppTest, CardPositionsAddressTheZoneTheCardCameFrom) {
  StartApp();
  m_screen->Show(kGappedLobby);
  m_app->processScreen();

  // Card 1 is BOB of zone 2: the correction locks and marks zone 2, not the empty zone 1.
  ASSERT_TRUE(m_app->UpdatePlayerNickname(1, "BOB", "Bobby"));
  PartyState party = m_app->PartySnapshot();
  EXPECT_EQ(nicknamesOf(party.lastLobby), (std::vector<std::string>{"ALICE", "Bobby", "CAROL"}));
  EXPECT_TRUE(party.manuallyEditedSlots.contains(2));
  EXPECT_FALSE(party.manuallyEditedSlots.contains(1));
  EXPECT_EQ(party.lockedLobbySlots.at(2).Character, "FENG");

  // Card 2 is CAROL of zone 3: the rescan reads zone 3 and settles card 2.
  Seed({"CAROLINE"});
  m_screen->Show({Reading("Meg", "ALICE"), Reading("", ""), Reading("Feng", "BOB"), Reading("Nea", "CAROLINE")});
  auto rescanned = m_app->RescanPlayer(2);
  ASSERT_TRUE(rescanned) << rescanned.error().message();
  EXPECT_EQ(rescanned->Player.Nickname, "CAROLINE");
  party = m_app->PartySnapshot();
  EXPECT_EQ(nicknamesOf(party.lastLobby), (std::vector<std::string>{"ALICE", "Bobby", "CAROLINE"}));
  EXPECT_EQ(party.lockedLobbySlots.at(3).Player.AvgRatingSurvivor, 4);

  // The next scan shows what the corrections settled: nothing new to publish.
  m_shell.Take();
  m_app->processScreen();
  EXPECT_EQ(m_shell.Take().size(), 3u);
}

TEST_F(AppTest, CorrectionsRejectIndexesOutsideTheZones) {
  StartApp();
  for (int64_t index : {int64_t(-1), int64_t(4), int64_t(1) << 40}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(m_app->UpdatePlayerNickname(index, "A", "B").error().message(), "invalid player index");
    EXPECT_EQ(m_app->RescanPlayer(index).error().message(), "invalid player index");
  }
  EXPECT_EQ(m_screen->captures(), 0);
  EXPECT_TRUE(m_app->PartySnapshot().manualOverrides.empty());
}

TEST_F(AppTest, CorrectionChainsAndAnonymousCorrections) {
  StartApp();
  m_screen->Show({Reading("Meg Thomas", "AAAA"), Reading("Feng Min", "XXXX")});
  m_app->processScreen();

  ASSERT_TRUE(m_app->UpdatePlayerNickname(0, "AAAA", "BBBB"));
  ASSERT_TRUE(m_app->UpdatePlayerNickname(0, "BBBB", "CCCC"));
  EXPECT_EQ(m_app->PartySnapshot().manualOverrides,
            (std::map<std::string, std::string>{{"AAAA", "CCCC"}, {"BBBB", "CCCC"}}));

  // Corrected to the character's own name: anonymous, not looked up, still locked.
  ASSERT_TRUE(m_app->UpdatePlayerNickname(1, "XXXX", "Feng Min"));
  const PartyState party = m_app->PartySnapshot();
  EXPECT_TRUE(party.lockedLobbySlots.at(1).IsAnonymous);
  EXPECT_TRUE(party.manuallyEditedSlots.at(1));
  EXPECT_EQ(PlayerLookups(), 3);  // the scan and the two named corrections
}

TEST_F(AppTest, RescanFailuresChangeNothing) {
  StartApp();
  m_screen->Show(kGappedLobby);
  m_app->processScreen();
  const PartyState before = m_app->PartySnapshot();

  m_screen->Show({Reading("Empty", "ALICE")});
  EXPECT_EQ(m_app->RescanPlayer(0).error().message(), "no valid character detected");
  m_screen->FailCapture("game window not found");
  EXPECT_EQ(m_app->RescanPlayer(0).error().message(), "game window not found");

  const PartyState after = m_app->PartySnapshot();
  EXPECT_EQ(after.lastLobby, before.lastLobby);
  EXPECT_EQ(after.lockedLobbySlots.size(), before.lockedLobbySlots.size());
}

TEST_F(AppTest, RescanOfAnUnknownPlayerSettlesTheSlotWithABlankRecord) {
  StartApp();
  m_screen->Show({Reading("Meg", "ALICE"), Reading("Feng", "BOB"), Reading("Nea", "CAROL")});
  m_app->processScreen();

  m_screen->Show({Reading("Meg", "ALICE"), Reading("Feng", "BOB"), Reading("Jake", "Newcomer")});
  auto rescanned = m_app->RescanPlayer(2);
  ASSERT_TRUE(rescanned);
  EXPECT_EQ(json::Dump(json::ToValue(*rescanned)),
            R"({"nickname":"NEWCOMER","avg_rating_killer":0,"avg_rating_survivor":0,"killer_reviews":[],)"
            R"("survivor_reviews":[],"read_as":"","ambiguous":false,"candidates":[],"character":"JAKE",)"
            R"("is_anonymous":false})");
  const PartyState party = m_app->PartySnapshot();
  EXPECT_EQ(party.lastLobby,
            (std::vector<LobbyCard>{{"ALICE", "MEG", 0}, {"BOB", "FENG", 1}, {"NEWCOMER", "JAKE", 2}}));
  EXPECT_TRUE(party.lockedLobbySlots.contains(2));

  // A reading equal (in any case) to an earlier card replaces that card instead.
  m_screen->Show({Reading("Meg", "ALICE"), Reading("Feng", "BOB"), Reading("Meg", "alice")});
  ASSERT_TRUE(m_app->RescanPlayer(2));
  EXPECT_EQ(nicknamesOf(m_app->PartySnapshot().lastLobby), (std::vector<std::string>{"ALICE", "BOB", "NEWCOMER"}));
}

}  // namespace
}  // namespace quelbo::app::testing
