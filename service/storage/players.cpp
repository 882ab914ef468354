#include "storage/players.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "nickname.hpp"
#include "storage/rows.hpp"
#include "validate.hpp"

namespace quelbo::service::storage {
namespace {

struct RoleTotals {
  int64_t count = 0;
  int64_t sum = 0;
  double Average() const { return count == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(count); }
};

// The players stored under these keys, by key, with both averages over all their reviews.
Status findWithAverages(sql::Connection& connection, const std::vector<std::string>& keys,
                        std::map<int64_t, std::string>& keyById, std::map<std::string, protocol::PlayerInfo>& byKey) {
  std::vector<sql::Param> params(keys.begin(), keys.end());
  std::string query =
      fmt::format("SELECT players.id, players.nickname_key, reviews.role, COUNT(reviews.id), SUM(reviews.rating) "
                  "FROM players LEFT JOIN reviews ON reviews.player_id = players.id "
                  "WHERE players.nickname_key IN ({}) GROUP BY players.id, reviews.role",
                  sql::Placeholders(keys.size()));
  TRY(connection.Run(query, params, [&](const sql::Row& row) {
    std::string& key = keyById[row.Int(0)] = row.Text(1);
    protocol::PlayerInfo& player = byKey[key];
    RoleTotals totals{row.Int(3), row.Int(4)};
    (row.Text(2) == "killer" ? player.AvgRatingKiller : player.AvgRatingSurvivor) = totals.Average();
  }));
  return {};
}

// The newest reviews of each player in each role, newest first, read by one statement
// of one capped, index-ordered part per player and role (at most 200 parts, well within
// SQLite's limit on compound statements).
Status fillReviewLists(sql::Connection& connection, const std::map<int64_t, std::string>& keyById,
                       std::map<std::string, protocol::PlayerInfo>& byKey, int64_t callerDeviceId, int64_t listCap) {
  static const std::string kPart = fmt::format("SELECT * FROM (SELECT {} FROM reviews WHERE player_id = ? AND role = ? "
                                               "ORDER BY created_at DESC, id DESC LIMIT ?) AS part",
                                               kReviewColumns);
  std::string query;
  std::vector<sql::Param> params;
  for (const auto& [id, key] : keyById) {
    for (std::string_view role : {"killer", "survivor"}) {
      query += query.empty() ? kPart : " UNION ALL " + kPart;
      params.insert(params.end(), {id, role, listCap});
    }
  }
  TRY(connection.Run(query, params, [&](const sql::Row& row) {
    protocol::Review review = ReadReview(row, callerDeviceId);
    protocol::PlayerInfo& player = byKey[keyById.at(review.PlayerID)];
    (review.Role == protocol::ReviewRole::killer ? player.KillerReviews : player.SurvivorReviews)
        .push_back(std::move(review));
  }));
  return {};
}

// The stored players among keys, by key, with averages and review lists.
Result<std::map<std::string, protocol::PlayerInfo>>
findPlayers(sql::Connection& connection, const std::vector<std::string>& keys, int64_t callerDeviceId) {
  std::map<std::string, protocol::PlayerInfo> byKey;
  std::map<int64_t, std::string> keyById;
  if (!keys.empty()) TRY(findWithAverages(connection, keys, keyById, byKey));
  if (!keyById.empty()) TRY(fillReviewLists(connection, keyById, byKey, callerDeviceId, ReviewListCap(keys.size())));
  return byKey;
}

}  // namespace

Result<protocol::PlayersReply> FindPlayers(sql::Database& database, const std::vector<std::string>& nicknames,
                                           int64_t callerDeviceId) {
  // Only nicknames a save may store are asked: the rest were never stored.
  std::vector<std::string> keys;
  for (const std::string& nickname : nicknames) {
    if (!IsStorableNickname(nickname)) continue;
    std::string key = NicknameKey(nickname);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  std::map<std::string, protocol::PlayerInfo> found;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(found, findPlayers(connection, keys, callerDeviceId));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  protocol::PlayersReply reply;
  for (const std::string& nickname : nicknames) {
    auto player = found.find(NicknameKey(nickname));
    if (player == found.end() || !IsStorableNickname(nickname)) {
      reply[nickname] = std::nullopt;
      continue;
    }
    reply[nickname] = player->second;
    reply[nickname]->Nickname = nickname;  // answered under the spelling asked
  }
  return reply;
}

int64_t ReviewListCap(size_t players) {
  if (players == 0) return kReviewListCap;
  auto share = kLookupReviewBudget / static_cast<int64_t>(2 * players);
  return std::clamp<int64_t>(share, 1, kReviewListCap);
}

Result<protocol::ReviewPage> ListPlayerReviews(sql::Database& database, std::string_view nickname,
                                               std::string_view role, int64_t page, int64_t pageSize,
                                               int64_t callerDeviceId) {
  static const std::string kQuery =
      fmt::format("SELECT {} FROM reviews WHERE player_id = (SELECT id FROM players WHERE nickname_key = ?) "
                  "AND role = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                  kReviewColumns);
  protocol::ReviewPage reviews;
  if (!IsStorableNickname(nickname)) return reviews;
  std::string key = NicknameKey(nickname);
  auto work = [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(auto total, sql::QueryInt(connection,
                                         "SELECT COUNT(*) FROM reviews WHERE player_id = "
                                         "(SELECT id FROM players WHERE nickname_key = ?) AND role = ?",
                                         {std::string_view(key), role}));
    reviews.Total = total.value_or(0);
    TRY(connection.Run(kQuery, {std::string_view(key), role, pageSize, (page - 1) * pageSize},
                       [&](const sql::Row& row) { reviews.Reviews.push_back(ReadReview(row, callerDeviceId)); }));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return reviews;
}

}  // namespace quelbo::service::storage
