// The party: the lobby last shown to the page and the user's corrections, and the rules
// by which a scan's readings merge into it. The functions here take the state by
// reference and lock nothing: the App calls them while it holds its mutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_records.hpp"
#include "backend/ocr/result.hpp"

namespace quelbo::app {

// The service's records by nickname, spelled as it answered; players it has no record
// for are absent.
using LookUpAnswer = std::map<std::string, protocol::PlayerInfo>;

// One card of a lobby: the nickname and character it shows and the zone index it came from
// (cards skip empty zones, so a card's position and its zone may differ).
struct LobbyCard {
  std::string nickname;
  std::string character;
  int zone = 0;
  bool operator==(const LobbyCard&) const = default;
};

struct PartyState {
  // The lobby last published, one card per card of the page, in the page's order.
  std::vector<LobbyCard> lastLobby;
  // Nickname corrections: a nickname as shown before the user corrected it -> the correction.
  std::map<std::string, std::string> manualOverrides;
  // By zone index: settled players, reused while the zone shows the same player.
  std::map<int, FrontendPlayer> lockedLobbySlots;
  // By zone index: zones corrected by hand, never replaced by a scan. Each has a lock.
  std::map<int, bool> manuallyEditedSlots;
  // Nicknames (lower case) the user was alerted to in this party: each is named once.
  std::set<std::string> alertedPlayers;
  // Set together by saving the party; while set, scans change nothing.
  bool lobbyOcrPaused = false;
  bool partySaved = false;
};

// One card of a scan: what the last lobby keeps of it, and the record the page is sent.
struct ScannedCard {
  LobbyCard card;
  FrontendPlayer player;
};

// What one scan makes of its readings: the cards in zone order.
using ScannedParty = std::vector<ScannedCard>;

// The nicknames of the cards, in order.
std::vector<std::string> nicknamesOf(const std::vector<LobbyCard>& cards);

// What publishing a scanned party comes to.
enum class Publication {
  unchanged,     // same nicknames and characters as the last lobby: nothing to send
  keepPrevious,  // no names read while a lobby is known: the known lobby stays
  publish,       // a new lobby: it replaces the last one and goes to the page
};

// Resets every field of the party to its empty state.
void clearLobbyState(PartyState& party);

// The correction for the first corrected nickname similar to `name`; `name` when none is.
std::string applyManualOverride(const PartyState& party, std::string_view name);

// The character a zone reads when it gave a single line ("Empty", any letter case).
bool isNoCharacter(std::string_view character);

// A zone that read nothing worth showing: no nickname, or only the one-line marker.
bool isEmptySlot(const ocr::OCRResult& result);

// True when the look-up answer holds the service's record for exactly this nickname.
bool serviceKnowsPlayer(const LookUpAnswer& answer, const std::string& nickname);

// A record for a player the service has no data on: the nickname, averages 0, no reviews.
protocol::PlayerInfo blankPlayer(std::string nickname);

// First pass over a scan's readings: applies the corrections to every zone that is
// neither corrected by hand nor empty, and lists the nicknames of those that are not
// anonymous, in zone order, for one look-up. A settled zone is left out while it still
// shows its player; one that shows another player is looked up with the rest, so that the
// pass that releases it has that player's record.
std::vector<std::string> collectFetchList(const PartyState& party, std::vector<ocr::OCRResult>& results);

// Second pass: settled and hand-corrected zones keep their players while the zone reads
// the same player or nothing; others take what the zone reads, with the service's record
// where the answer has one (such zones become settled). Releases the locks of zones that
// now show someone else.
ScannedParty mergeSlots(PartyState& party, const std::vector<ocr::OCRResult>& results, const LookUpAnswer& answer);

// Compares the scanned party with the last lobby and, for a new one, makes it the last
// lobby. For an unchanged lobby only the cards' zones are refreshed.
Publication publishParty(PartyState& party, const ScannedParty& scanned);

// The zone a card of the last lobby came from; with no such card the number itself.
int zoneOfCard(const PartyState& party, int card);

}  // namespace quelbo::app
