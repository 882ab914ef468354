/*
 * Tests the lobby merge. collectFetchList picks the names to look up, mergeSlots turns per-zone
 * readings and looked-up records into cards and locks slots, publishParty compares the cards with
 * those last published, zoneOfCard maps a card position to its zone, and clearLobbyState resets
 * everything. The scan helper runs the two passes in the order a scan does, the fetch list first,
 * on one PartyState, so locks set by one scan carry into the next.
 */
#include "app/party.hpp"

#include <gtest/gtest.h>

namespace quelbo::app {
namespace {

// A record with a non-zero survivor average, 4.5 by default, so a found player can be told from a
// blank one, which reads 0.
protocol::PlayerInfo known(const std::string& nickname, double survivor = 4.5) {
  return protocol::PlayerInfo{.Nickname = nickname, .AvgRatingSurvivor = survivor};
}

FrontendPlayer lockedPlayer(const std::string& nickname, const std::string& character) {
  return FrontendPlayer{.Player = known(nickname), .Character = character};
}

std::vector<std::string> nicknames(const ScannedParty& scanned) {
  std::vector<std::string> out;
  for (const ScannedCard& scannedCard : scanned) out.push_back(scannedCard.card.nickname);
  return out;
}

// A scan's cards as publishParty receives them; players do not matter there.
ScannedParty scannedCards(const std::vector<LobbyCard>& cards) {
  ScannedParty scanned;
  for (const LobbyCard& card : cards) scanned.push_back({.card = card, .player = {}});
  return scanned;
}

// Runs both passes as a scan does and returns the fetch list and the merged party.
struct Merge {
  std::vector<std::string> fetch;
  ScannedParty scanned;
};
// collectFetchList runs before mergeSlots, so the fetch list reflects the locks as they stood
// before this scan.
Merge scan(PartyState& party, std::vector<ocr::OCRResult> results, const LookUpAnswer& answer) {
  Merge merge;
  merge.fetch = collectFetchList(party, results);
  merge.scanned = mergeSlots(party, results, answer);
  return merge;
}

TEST(PartyMerge, FirstScanFetchesEveryNamedPlayerAndLocksTheKnownOnes) {
  PartyState party;
  // The answer is keyed "Carol", so the reading CAROL gets a blank record and stays unlocked; only
  // ALICE is locked.
  const LookUpAnswer answer = {{"ALICE", known("ALICE")}, {"Carol", known("Carol")}};  // keys match exactly
  Merge merge =
      scan(party, {{"MEG", "ALICE"}, {"EMPTY", ""}, {"DWIGHT", "BOB"}, {"CLAUDETTE", "CLAUDETTE"}, {"JAKE", "CAROL"}},
           answer);

  // CLAUDETTE reads as its own character and is anonymous, and zone 1 is empty, so the cards come
  // from zones 0, 2, 3 and 4.
  EXPECT_EQ(merge.fetch, (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));  // anonymous and empty left out
  EXPECT_EQ(nicknames(merge.scanned), (std::vector<std::string>{"ALICE", "BOB", "CLAUDETTE", "CAROL"}));
  ASSERT_EQ(merge.scanned.size(), 4u);
  const int wantZones[] = {0, 2, 3, 4};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(merge.scanned[i].card.zone, wantZones[i]);
  EXPECT_EQ(merge.scanned[1].card.character, "DWIGHT");
  EXPECT_EQ(merge.scanned[0].player.Player.AvgRatingSurvivor, 4.5);
  EXPECT_EQ(merge.scanned[1].player.Player.AvgRatingSurvivor, 0);  // no record: blank
  EXPECT_EQ(merge.scanned[3].player.Player.AvgRatingSurvivor, 0);
  EXPECT_TRUE(merge.scanned[2].player.IsAnonymous);
  ASSERT_EQ(party.lockedLobbySlots.size(), 1u);
  EXPECT_EQ(party.lockedLobbySlots.at(0).Player.Nickname, "ALICE");
}

TEST(PartyMerge, LockedSlotKeepsItsPlayerWhileTheZoneReadsTheSamePlayerOrNothing) {
  struct Case {
    std::string reading;
    bool keeps;
  };
  // ALICE_9, alice_99 and an empty reading keep the locked ALICE_99; BOBBY_XY releases the slot.
  const Case cases[] = {{"ALICE_9", true}, {"alice_99", true}, {"", true}, {"BOBBY_XY", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    PartyState party;
    party.lockedLobbySlots[0] = lockedPlayer("ALICE_99", "MEG");
    Merge merge = scan(party, {{"MEG", c.reading}}, {{"BOBBY_XY", known("BOBBY_XY", 3)}});
    if (c.keeps) {
      EXPECT_TRUE(merge.fetch.empty());
      EXPECT_TRUE(party.lockedLobbySlots.contains(0));
      ASSERT_EQ(nicknames(merge.scanned), std::vector<std::string>{"ALICE_99"});
      EXPECT_EQ(merge.scanned[0].player.Player.AvgRatingSurvivor, 4.5);
    } else {
      // Released: the other player is looked up in the same scan, and settles the zone.
      EXPECT_EQ(merge.fetch, std::vector<std::string>{c.reading});
      ASSERT_EQ(nicknames(merge.scanned), std::vector<std::string>{c.reading});
      EXPECT_EQ(merge.scanned[0].player.Player.AvgRatingSurvivor, 3);
      EXPECT_EQ(party.lockedLobbySlots.at(0).Player.Nickname, c.reading);
    }
  }
}

// A hand-corrected slot keeps its player and character whatever the zone now reads, and is not
// looked up.
TEST(PartyMerge, HandCorrectedSlotIsNeverReplaced) {
  PartyState party;
  party.lockedLobbySlots[1] = lockedPlayer("John", "NEA");
  party.manuallyEditedSlots[1] = true;
  Merge merge = scan(party, {{"MEG", "ZED"}, {"FENG", "SOMEONE_ELSE_ENTIRELY"}}, {{"ZED", known("ZED")}});
  EXPECT_EQ(merge.fetch, std::vector<std::string>{"ZED"});
  ASSERT_EQ(merge.scanned.size(), 2u);
  EXPECT_EQ(merge.scanned[0].card, (LobbyCard{"ZED", "MEG", 0}));
  EXPECT_EQ(merge.scanned[1].card, (LobbyCard{"John", "NEA", 1}));
}

TEST(PartyMerge, CorrectionAppliesToSimilarReadingsInAnySlot) {
  PartyState party;
  party.manualOverrides["J0HN"] = "John";
  // The override is keyed J0HN, yet the reading JOHN also becomes John and is looked up and
  // locked.
  Merge merge = scan(party, {{"MEG", "ALICE"}, {"FENG", "JOHN"}}, {{"John", known("John")}});
  EXPECT_EQ(merge.fetch, (std::vector<std::string>{"ALICE", "John"}));
  EXPECT_EQ(nicknames(merge.scanned), (std::vector<std::string>{"ALICE", "John"}));
  EXPECT_TRUE(party.lockedLobbySlots.contains(1));
  // With no matching override the reading comes back unchanged.
  EXPECT_EQ(applyManualOverride(party, "BOBBY_XYZ"), "BOBBY_XYZ");
}

// Only the nicknames, the characters and their order decide a publication; a change of zones alone
// returns unchanged but still updates zoneOfCard, e.g. card 1 moves from zone 2 to 3. An empty
// scan after a party returns keepPrevious and leaves lastLobby as it was; an empty scan with no
// party returns unchanged.
TEST(PartyPublish, PublishesOnlyAChangedNonEmptyParty) {
  PartyState party;
  const ScannedParty first = scannedCards({{"A", "MEG", 0}, {"B", "FENG", 2}});
  EXPECT_EQ(publishParty(party, first), Publication::publish);
  EXPECT_EQ(party.lastLobby, (std::vector<LobbyCard>{{"A", "MEG", 0}, {"B", "FENG", 2}}));
  EXPECT_EQ(zoneOfCard(party, 1), 2);
  EXPECT_EQ(zoneOfCard(party, 5), 5);  // no such card: the number is the zone

  const ScannedParty sameCardsOtherZones = scannedCards({{"A", "MEG", 1}, {"B", "FENG", 3}});
  EXPECT_EQ(publishParty(party, sameCardsOtherZones), Publication::unchanged);
  EXPECT_EQ(zoneOfCard(party, 1), 3);

  const ScannedParty reordered = scannedCards({{"B", "FENG", 0}, {"A", "MEG", 1}});
  EXPECT_EQ(publishParty(party, reordered), Publication::publish);
  const ScannedParty otherCharacter = scannedCards({{"B", "FENG", 0}, {"A", "NEA", 1}});
  EXPECT_EQ(publishParty(party, otherCharacter), Publication::publish);

  EXPECT_EQ(publishParty(party, ScannedParty{}), Publication::keepPrevious);
  EXPECT_EQ(party.lastLobby, (std::vector<LobbyCard>{{"B", "FENG", 0}, {"A", "NEA", 1}}));

  PartyState empty;
  EXPECT_EQ(publishParty(empty, ScannedParty{}), Publication::unchanged);
}

// Every field clearLobbyState touches is set first, so each reset is seen.
TEST(PartyState, ClearLeavesEmptyMapsAndLoweredFlags) {
  PartyState party;
  party.lastLobby = {{"A", "MEG", 0}};
  party.manualOverrides["X"] = "Y";
  party.lockedLobbySlots[0] = lockedPlayer("A", "MEG");
  party.manuallyEditedSlots[0] = true;
  party.lobbyOcrPaused = party.partySaved = true;
  clearLobbyState(party);
  EXPECT_TRUE(party.lastLobby.empty());
  EXPECT_TRUE(party.manualOverrides.empty() && party.lockedLobbySlots.empty() && party.manuallyEditedSlots.empty());
  EXPECT_FALSE(party.lobbyOcrPaused || party.partySaved);
}

}  // namespace
}  // namespace quelbo::app
