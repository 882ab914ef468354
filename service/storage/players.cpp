#include "storage/players.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "nickname.hpp"
#include "storage/rows.hpp"

namespace quelbo::service::storage {
namespace {

struct RoleTotals {
  int64_t count = 0;
  int64_t sum = 0;
  double Average() const { return count == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(count); }
};

Result<std::vector<db::Review>> newestReviews(sql::Connection& connection, int64_t playerId, std::string_view role,
                                              int64_t callerDeviceId) {
  static const std::string kQuery = fmt::format(
      "SELECT {} FROM reviews WHERE player_id = ? AND role = ? ORDER BY created_at DESC, id DESC LIMIT ?",
      kReviewColumns);
  std::vector<db::Review> reviews;
  TRY(connection.Run(kQuery, {playerId, role, kReviewListCap},
                     [&](const sql::Row& row) { reviews.push_back(ReadReview(row, callerDeviceId)); }));
  return reviews;
}

// "?, ?, ?" for a list of `count` values.
std::string placeholders(size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

// The ids of the players stored under these keys; keys of unknown players are absent.
Status findIds(sql::Connection& connection, const std::vector<std::string>& keys,
               std::map<std::string, int64_t>& ids) {
  std::vector<sql::Param> params(keys.begin(), keys.end());
  std::string query =
      fmt::format("SELECT nickname_key, id FROM players WHERE nickname_key IN ({})", placeholders(keys.size()));
  TRY(connection.Run(query, params, [&](const sql::Row& row) { ids[row.Text(0)] = row.Int(1); }));
  return {};
}

// Both averages of each player, over all of its reviews.
Status fillAverages(sql::Connection& connection, std::map<int64_t, db::PlayerInfo>& players) {
  std::vector<sql::Param> params;
  for (const auto& [id, player] : players) params.emplace_back(id);
  std::string query = fmt::format(
      "SELECT player_id, role, COUNT(*), SUM(rating) FROM reviews WHERE player_id IN ({}) GROUP BY player_id, role",
      placeholders(params.size()));
  TRY(connection.Run(query, params, [&](const sql::Row& row) {
    RoleTotals totals{row.Int(2), row.Int(3)};
    db::PlayerInfo& player = players[row.Int(0)];
    (row.Text(1) == "killer" ? player.AvgRatingKiller : player.AvgRatingSurvivor) = totals.Average();
  }));
  return {};
}

// The stored players among keys, by key, with averages and review lists.
Result<std::map<std::string, db::PlayerInfo>> findPlayers(sql::Connection& connection,
                                                          const std::vector<std::string>& keys,
                                                          int64_t callerDeviceId) {
  std::map<std::string, int64_t> ids;
  if (!keys.empty()) TRY(findIds(connection, keys, ids));
  std::map<int64_t, db::PlayerInfo> byId;
  for (const auto& [key, id] : ids) byId[id];
  if (!byId.empty()) TRY(fillAverages(connection, byId));
  for (auto& [id, player] : byId) {
    TRY_ASSIGN(player.KillerReviews, newestReviews(connection, id, "killer", callerDeviceId));
    TRY_ASSIGN(player.SurvivorReviews, newestReviews(connection, id, "survivor", callerDeviceId));
  }
  std::map<std::string, db::PlayerInfo> byKey;
  for (const auto& [key, id] : ids) byKey[key] = std::move(byId[id]);
  return byKey;
}

}  // namespace

Result<db::PlayersReply> FindPlayers(sql::Database& database, const std::vector<std::string>& nicknames,
                                     int64_t callerDeviceId) {
  // Nothing empty or longer than the limit was ever stored, so such names are not asked.
  std::vector<std::string> keys;
  for (const std::string& nickname : nicknames) {
    if (nickname.empty() || nickname.size() > kMaxNicknameBytes) continue;
    std::string key = NicknameKey(nickname);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  std::map<std::string, db::PlayerInfo> found;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(found, findPlayers(connection, keys, callerDeviceId));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  db::PlayersReply reply;
  for (const std::string& nickname : nicknames) {
    auto player = found.find(NicknameKey(nickname));
    if (player == found.end() || nickname.size() > kMaxNicknameBytes) {
      reply[nickname] = std::nullopt;
      continue;
    }
    reply[nickname] = player->second;
    reply[nickname]->Nickname = nickname;  // answered under the spelling asked
  }
  return reply;
}

}  // namespace quelbo::service::storage
