/*
 * Each service operation is one call to call<T>, which sends the encoded request through doRequest
 * and decodes the whole reply as the expected record. GetPlayerInfo is a one-name GetPlayersInfo,
 * and the remaining operations map straight onto one request each.
 */
#include "backend/db/operations.hpp"

#include <fmt/format.h>

#include "backend/db/transport.hpp"

namespace quelbo::db {
namespace {

// One request whose whole reply must decode as T.
template <class T>
Result<T> call(std::string_view method, const std::string& path, std::string_view body) {
  // A failure from doRequest, such as ErrorKind::banned, passes through unwrapped; only a reply
  // that does not decode gets the method-and-path prefix.
  TRY_ASSIGN(std::string reply, doRequest(method, path, body));
  auto value = json::Decode<T>(reply);
  if (!value) return FailWrap(fmt::format("failed to decode reply of {} {}", method, path), value.error());
  return value;
}

}  // namespace

Result<std::map<std::string, PlayerInfo>> GetPlayersInfo(const std::vector<std::string>& nicknames) {
  TRY_ASSIGN(PlayersReply reply, call<PlayersReply>("POST", "/players", json::Encode(PlayersRequest{nicknames})));
  std::map<std::string, PlayerInfo> players;
  // A nickname the service answered with null has an empty optional and is skipped, so it is
  // absent from the map rather than present as a blank record.
  for (auto& [nickname, player] : reply) {
    if (player) players.emplace(nickname, std::move(*player));
  }
  return players;
}

Result<PlayerInfo> GetPlayerInfo(const std::string& nickname) {
  TRY_ASSIGN(auto players, GetPlayersInfo({nickname}));
  if (auto found = players.find(nickname); found != players.end()) return std::move(found->second);
  // The lookup uses the caller's spelling, so a key that comes back spelled differently is not
  // matched and the blank record is returned.
  return PlayerInfo{.Nickname = nickname};
}

Result<int64_t> SaveMatchWithReviewsAPI(std::vector<std::string> survivors, std::string killer, std::string myNickname,
                                        std::vector<ReviewReq> reviews) {
  SaveGameRequest request{
      .Survivors = std::move(survivors), .Killer = std::move(killer), .MyNickname = std::move(myNickname)};
  // Left unset, the optional is written as "reviews": null, not [].
  if (!reviews.empty()) request.Reviews = std::move(reviews);
  TRY_ASSIGN(SaveGameReply reply, call<SaveGameReply>("POST", "/reviews", json::Encode(request)));
  return reply.GameID;
}

Result<HistoryResponse> GetGames(int64_t page, int64_t pageSize) {
  // page and pageSize go into the query unchecked; the empty body makes doRequest send a plain
  // GET.
  return call<HistoryResponse>("GET", fmt::format("/games?page={}&pageSize={}", page, pageSize), "");
}

}  // namespace quelbo::db
