// Saving the party and the match, and the page's other calls to the service and updater.
#include "app/app.hpp"
#include "backend/updater/updater.hpp"
#include "common/text.hpp"
#include "platform/log.hpp"

namespace quelbo::app {
namespace {

// Every history request, plain or searched, asks for this many matches per page.
constexpr int64_t kHistoryPageSize = 10;

// The reviews worth sending: rated survivors other than the user, then a rated killer.
std::vector<protocol::ReviewReq> reviewsToSave(const std::vector<PlayerReviewInput>& survivors,
                                               const PlayerReviewInput& killer, const std::string& myNickname) {
  using protocol::ReviewRole;
  std::vector<protocol::ReviewReq> reviews;
  auto add = [&](const PlayerReviewInput& review, ReviewRole role) {
    reviews.push_back({.Nickname = review.Nickname,
                       .Rating = review.Rating,
                       .Comment = review.Comment,
                       .Role = role,
                       .Tags = review.Tags});
  };
  for (const PlayerReviewInput& review : survivors) {
    // Skips entries with no name or no rating, and the user's own entry matched without regard to
    // letter case, so the user never reviews themself.
    if (review.Nickname.empty() || review.Rating <= 0 || text::EqualFold(review.Nickname, myNickname)) continue;
    add(review, ReviewRole::survivor);
  }
  // The killer is not compared with the user's nickname and is added after all survivors.
  if (!killer.Nickname.empty() && killer.Rating > 0) add(killer, ReviewRole::killer);
  return reviews;
}

}  // namespace

Status App::SaveParty() {
  std::lock_guard lock(m_mu);
  // There is nothing to save until a scan has published a lobby.
  if (m_party.lastLobby.empty()) return Fail("no party to save");
  // Both flags are set together and stay set until clearLobbyState resets the party after a match
  // is saved.
  m_party.lobbyOcrPaused = true;
  m_party.partySaved = true;
  emit("party_saved", true);
  emitStatus("Party saved \u2014 auto-detect paused");
  return {};
}

// The killer's character is not stored by the service.
Status App::SaveMatchWithReviews(const std::string& killerNickname, const std::string& /*killerCharacter*/,
                                 const std::vector<PlayerReviewInput>& survivorReviews,
                                 const PlayerReviewInput& killerReview) {
  std::vector<std::string> survivors;
  {
    std::lock_guard lock(m_mu);
    // The survivor list is copied from the last published lobby while the lock is held, so the
    // service call below runs without holding m_mu.
    survivors = nicknamesOf(m_party.lastLobby);
  }
  const std::string myNickname = GetMyNickname();
  auto reviews = reviewsToSave(survivorReviews, killerReview, myNickname);
  // The match's survivor list comes from the lobby, not from the page's review entries, which
  // supply only the ratings.
  Result<int64_t> saved = m_reviews->SaveMatch(survivors, killerNickname, myNickname, std::move(reviews));
  if (!saved) {
    // A ban is announced to the page as well as returned as an error.
    if (saved.error().kind() == ErrorKind::banned) emit("banned", std::string(kBannedText));
    Log("Failed to save game to API: {}", saved.error().message());
    return Fail(saved.error());
  }
  std::lock_guard lock(m_mu);
  // The party is cleared only after a successful save, so a failed save leaves the lobby, the
  // corrections and the pause in place for a retry.
  clearLobbyState(m_party);
  return {};
}

Result<protocol::HistoryResponse> App::GetGamesHistory(int64_t page) {
  return m_reviews->MatchHistory(page, kHistoryPageSize);
}

Result<protocol::HistoryResponse> App::SearchGamesHistory(const std::string& nickname, int64_t page) {
  return m_reviews->MatchHistory(page, kHistoryPageSize, nickname);
}

Result<std::map<std::string, protocol::MetBefore>> App::GetMetBefore(const std::vector<std::string>& nicknames) {
  // An empty list gets an empty map without asking the service.
  if (nicknames.empty()) return std::map<std::string, protocol::MetBefore>{};
  return m_reviews->MetBefore(nicknames);
}

Result<protocol::PlayerInfo> App::GetPlayer(const std::string& nickname) { return m_reviews->LookUpPlayer(nickname); }

// The update address is built from the configured API address on each call.
Result<protocol::UpdateInfo> App::CheckUpdate() { return updater::CheckForUpdate(GetConfig().ApiURL + "/update"); }

Status App::ApplyUpdate(const std::string& address) { return updater::ApplyUpdate(address); }

}  // namespace quelbo::app
