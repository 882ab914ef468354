// Corrections of one slot from the page: a nickname typed by hand, or a fresh reading of
// the slot's zone. The page names the slot by its card's position in the last published
// lobby; the zone it came from keys the locks and edits, the position the last lobby.
#include <climits>

#include "app/app.hpp"
#include "backend/ocr/characters.hpp"
#include "common/text.hpp"

namespace quelbo::app {
namespace {

// The zone of the card, or nothing when there is no such zone.
std::optional<int> zoneForCard(const PartyState& party, int64_t card, const config::Config& config) {
  if (card < 0 || card > INT_MAX) return std::nullopt;
  const int zone = zoneOfCard(party, static_cast<int>(card));
  if (zone < 0 || static_cast<size_t>(zone) >= config.Zones.size()) return std::nullopt;
  return zone;
}

// The character shown for a slot: the settled one, else the last lobby's.
std::string characterOfSlot(const PartyState& party, size_t card, int zone) {
  auto locked = party.lockedLobbySlots.find(zone);
  if (locked != party.lockedLobbySlots.end() && !locked->second.Character.empty()) return locked->second.Character;
  return card < party.lastLobby.size() ? party.lastLobby[card].character : std::string();
}

void renameInLastLobby(PartyState& party, size_t card, const std::string& oldNickname, const std::string& newNickname) {
  std::vector<LobbyCard>& cards = party.lastLobby;
  if (card < cards.size()) {
    cards[card].nickname = newNickname;
    return;
  }
  auto match =
      std::ranges::find_if(cards, [&](const LobbyCard& entry) { return text::EqualFold(entry.nickname, oldNickname); });
  if (match != cards.end()) match->nickname = newNickname;
}

void rememberCorrection(PartyState& party, const std::string& oldNickname, const std::string& newNickname) {
  // Older corrections that led to the old nickname now lead to the new one.
  for (auto& [wrong, corrected] : party.manualOverrides) {
    if (text::EqualFold(corrected, oldNickname)) corrected = newNickname;
  }
  party.manualOverrides[oldNickname] = newNickname;
}

// Puts a rescanned reading at the first position that shows the same player or is the
// card's own.
void putReadingInLastLobby(PartyState& party, size_t card, const std::string& nickname, const std::string& character) {
  for (size_t position = 0; position < party.lastLobby.size(); ++position) {
    LobbyCard& shown = party.lastLobby[position];
    if (position != card && !text::EqualFold(shown.nickname, nickname)) continue;
    shown.nickname = nickname;
    shown.character = character;
    return;
  }
}

}  // namespace

Status App::UpdatePlayerNickname(int64_t card, const std::string& oldNickname, const std::string& newNickname) {
  const LiveConfig::Snapshot config = m_config.Get();
  std::optional<int> zone;
  std::string character;
  {
    std::lock_guard lock(m_mu);
    zone = zoneForCard(m_party, card, *config);
    if (!zone) return Fail("invalid player index");
    character = characterOfSlot(m_party, static_cast<size_t>(card), *zone);
  }
  const bool anonymous = ocr::IsAnonymousCharacter(character, newNickname);
  protocol::PlayerInfo record = blankPlayer(newNickname);
  if (!anonymous && !newNickname.empty()) {
    // A failed look-up leaves the blank record: the correction stands all the same.
    if (Result<protocol::PlayerInfo> found = m_reviews->LookUpPlayer(newNickname)) record = std::move(*found);
  }
  std::lock_guard lock(m_mu);
  renameInLastLobby(m_party, static_cast<size_t>(card), oldNickname, newNickname);
  rememberCorrection(m_party, oldNickname, newNickname);
  m_party.lockedLobbySlots[*zone] = {.Player = std::move(record), .Character = character, .IsAnonymous = anonymous};
  m_party.manuallyEditedSlots[*zone] = true;
  return {};
}

// Holds the party lock from the merge of the reading to the end, across the look-up.
Result<FrontendPlayer> App::RescanPlayer(int64_t card) {
  const LiveConfig::Snapshot config = m_config.Get();
  std::optional<int> zone;
  {
    std::lock_guard lock(m_mu);
    zone = zoneForCard(m_party, card, *config);
  }
  if (!zone) return Fail("invalid player index");
  TRY_ASSIGN(capture::ZoneCapture capture, m_screen->CaptureZones(*config));
  if (static_cast<size_t>(*zone) >= capture.zones.size()) return Fail("invalid player index");
  Result<std::vector<ocr::OCRResult>> results = runOCR(*config, {capture.zones[*zone]});
  if (!results || results->empty()) return Fail("no name detected or ocr error");
  const ocr::OCRResult& reading = results->front();
  if (isNoCharacter(reading.Character)) return Fail("no valid character detected");

  std::lock_guard lock(m_mu);
  const std::string nickname = applyManualOverride(m_party, reading.Nickname);
  const bool anonymous = ocr::IsAnonymousCharacter(reading.Character, nickname);
  Result<protocol::PlayerInfo> found = Fail("not looked up");
  if (!anonymous && !nickname.empty()) found = m_reviews->LookUpPlayer(nickname);
  FrontendPlayer player{
      .Player = found ? *found : blankPlayer(nickname),
      .Character = reading.Character,
      .IsAnonymous = anonymous,
  };
  if (!anonymous && found) m_party.lockedLobbySlots[*zone] = player;
  putReadingInLastLobby(m_party, static_cast<size_t>(card), nickname, reading.Character);
  return player;
}

}  // namespace quelbo::app
