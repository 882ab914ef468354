/*
 * Carries out the two-pass lobby scan. collectFetchList corrects the nicknames in the readings and
 * lists the ones to look up, and the caller queries the service. mergeSlots then builds the
 * scanned cards and settles the zones whose players the service knows. publishParty compares the
 * result with the last lobby and stores it. All state lives in the PartyState passed in, so the
 * passes must run in that order.
 */
#include "app/party.hpp"

#include <algorithm>

#include "app/similarity.hpp"
#include "backend/ocr/characters.hpp"
#include "common/text.hpp"

namespace quelbo::app {
namespace {

bool isEditedByHand(const PartyState& party, int zone) {
  // A zone whose entry is false counts as not edited, the same as a zone with no entry.
  auto it = party.manuallyEditedSlots.find(zone);
  return it != party.manuallyEditedSlots.end() && it->second;
}

void appendCard(ScannedParty& scanned, int zone, std::string nickname, std::string character, FrontendPlayer player) {
  scanned.push_back({.card = {.nickname = std::move(nickname), .character = std::move(character), .zone = zone},
                     .player = std::move(player)});
}

// Same nicknames and characters in the same order; the zones may differ.
bool showsTheSameCards(const ScannedParty& scanned, const std::vector<LobbyCard>& cards) {
  // std::ranges::equal also requires equal lengths, so a lobby that gained or lost a card counts
  // as different.
  return std::ranges::equal(scanned, cards, [](const ScannedCard& one, const LobbyCard& other) {
    return one.card.nickname == other.nickname && one.card.character == other.character;
  });
}

void keepLock(ScannedParty& scanned, int zone, const FrontendPlayer& locked) {
  appendCard(scanned, zone, locked.Player.Nickname, locked.Character, locked);
}

// Whether the locked player still holds a zone that reads `nickname`.
bool lockHolds(const PartyState& party, const FrontendPlayer& locked, const std::string& nickname) {
  // The reading is corrected first so that a nickname the user fixed still matches its lock. The
  // case-insensitive or similarity match then keeps small reading errors from releasing the lock.
  const std::string corrected = applyManualOverride(party, nickname);
  const std::string& lockedNickname = locked.Player.Nickname;
  return text::EqualFold(corrected, lockedNickname) || isSimilar(corrected, lockedNickname);
}

void takeSlot(PartyState& party, ScannedParty& scanned, int zone, const ocr::OCRResult& result,
              const LookUpAnswer& answer) {
  std::string nickname = applyManualOverride(party, result.Nickname);
  // Anonymous players are never looked up or settled, so their zone is taken afresh on each scan.
  const bool anonymous = ocr::IsAnonymousCharacter(result.Character, nickname);
  // The answer must be keyed by exactly this corrected nickname; under any other key the player
  // gets a blank record.
  const bool known = !anonymous && serviceKnowsPlayer(answer, nickname);
  FrontendPlayer player{
      .Player = known ? answer.at(nickname) : blankPlayer(nickname),
      .Character = result.Character,
      .IsAnonymous = anonymous,
  };
  // Only players the service knows lock their zone; unknown players are looked up again on later
  // scans.
  if (known) party.lockedLobbySlots[zone] = player;
  appendCard(scanned, zone, std::move(nickname), result.Character, std::move(player));
}

}  // namespace

std::vector<std::string> nicknamesOf(const std::vector<LobbyCard>& cards) {
  std::vector<std::string> nicknames;
  nicknames.reserve(cards.size());
  for (const LobbyCard& card : cards) nicknames.push_back(card.nickname);
  return nicknames;
}

void clearLobbyState(PartyState& party) { party = PartyState{}; }

std::string applyManualOverride(const PartyState& party, std::string_view name) {
  for (const auto& [wrong, corrected] : party.manualOverrides) {
    // When several corrected nicknames are similar to name, the first in map order, sorted by the
    // wrong nickname, wins.
    if (isSimilar(name, wrong)) return corrected;
  }
  return std::string(name);
}

bool isNoCharacter(std::string_view character) { return text::EqualFold(character, "Empty"); }

bool isEmptySlot(const ocr::OCRResult& result) { return result.Nickname.empty() || isNoCharacter(result.Character); }

bool serviceKnowsPlayer(const LookUpAnswer& answer, const std::string& nickname) { return answer.contains(nickname); }

protocol::PlayerInfo blankPlayer(std::string nickname) { return protocol::PlayerInfo{.Nickname = std::move(nickname)}; }

std::vector<std::string> collectFetchList(const PartyState& party, std::vector<ocr::OCRResult>& results) {
  std::vector<std::string> fetch;
  for (size_t i = 0; i < results.size(); ++i) {
    const int zone = static_cast<int>(i);
    ocr::OCRResult& result = results[i];
    // Hand-edited zones are skipped without checking their lock, since mergeSlots keeps them
    // either way.
    if (isEditedByHand(party, zone) || isEmptySlot(result)) continue;
    const auto locked = party.lockedLobbySlots.find(zone);
    if (locked != party.lockedLobbySlots.end() && lockHolds(party, locked->second, result.Nickname)) continue;
    // Writes the correction back into the reading, so the second pass starts from the corrected
    // nickname.
    result.Nickname = applyManualOverride(party, result.Nickname);
    if (!ocr::IsAnonymousCharacter(result.Character, result.Nickname)) fetch.push_back(result.Nickname);
  }
  return fetch;
}

ScannedParty mergeSlots(PartyState& party, const std::vector<ocr::OCRResult>& results, const LookUpAnswer& answer) {
  ScannedParty scanned;
  for (size_t i = 0; i < results.size(); ++i) {
    const int zone = static_cast<int>(i);
    const ocr::OCRResult& result = results[i];
    if (auto locked = party.lockedLobbySlots.find(zone); locked != party.lockedLobbySlots.end()) {
      // A lock survives a hand edit, a zone that reads nothing, or a reading of the same player.
      // Otherwise the lock is dropped and the zone is taken anew below.
      if (isEditedByHand(party, zone) || isEmptySlot(result) || lockHolds(party, locked->second, result.Nickname)) {
        keepLock(scanned, zone, locked->second);
        continue;
      }
      party.lockedLobbySlots.erase(locked);
    }
    // Empty zones produce no card, so a card's position can differ from its zone number.
    if (!isEmptySlot(result)) takeSlot(party, scanned, zone, result, answer);
  }
  return scanned;
}

Publication publishParty(PartyState& party, const ScannedParty& scanned) {
  const bool unchanged = showsTheSameCards(scanned, party.lastLobby);
  // An empty scan never wipes a known lobby, so one frame where nothing was read keeps the last
  // cards. An empty scan with no known lobby counts as unchanged, since both lists are empty.
  if (!unchanged && scanned.empty() && !party.lastLobby.empty()) return Publication::keepPrevious;
  // Rebuilt even when unchanged so that the zones, which showsTheSameCards ignores, follow the
  // latest scan.
  party.lastLobby.clear();
  for (const ScannedCard& scannedCard : scanned) party.lastLobby.push_back(scannedCard.card);
  return unchanged ? Publication::unchanged : Publication::publish;
}

int zoneOfCard(const PartyState& party, int card) {
  // Negative or out-of-range card numbers are returned as they are, as if they were zones.
  if (card >= 0 && static_cast<size_t>(card) < party.lastLobby.size()) return party.lastLobby[card].zone;
  return card;
}

}  // namespace quelbo::app
