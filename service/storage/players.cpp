#include "storage/players.hpp"

#include <fmt/format.h>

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

Result<std::optional<db::PlayerInfo>> findPlayer(sql::Connection& connection, std::string_view key,
                                                 int64_t callerDeviceId) {
  TRY_ASSIGN(auto playerId, sql::QueryInt(connection, "SELECT id FROM players WHERE nickname_key = ?", {key}));
  if (!playerId) return std::nullopt;
  RoleTotals killer, survivor;
  TRY(connection.Run("SELECT role, COUNT(*), SUM(rating) FROM reviews WHERE player_id = ? GROUP BY role",
                     {*playerId}, [&](const sql::Row& row) {
                       RoleTotals& totals = row.Text(0) == "killer" ? killer : survivor;
                       totals = {row.Int(1), row.Int(2)};
                     }));
  db::PlayerInfo player{.AvgRatingKiller = killer.Average(), .AvgRatingSurvivor = survivor.Average()};
  TRY_ASSIGN(player.KillerReviews, newestReviews(connection, *playerId, "killer", callerDeviceId));
  TRY_ASSIGN(player.SurvivorReviews, newestReviews(connection, *playerId, "survivor", callerDeviceId));
  return player;
}

}  // namespace

Result<db::PlayersReply> FindPlayers(sql::Database& database, const std::vector<std::string>& nicknames,
                                     int64_t callerDeviceId) {
  db::PlayersReply reply;
  auto work = [&](sql::Connection& connection) -> Status {
    for (const std::string& nickname : nicknames) {
      if (reply.contains(nickname)) continue;
      // Nothing longer than the limit was ever stored.
      if (nickname.empty() || nickname.size() > kMaxNicknameBytes) {
        reply[nickname] = std::nullopt;
        continue;
      }
      TRY_ASSIGN(auto player, findPlayer(connection, NicknameKey(nickname), callerDeviceId));
      if (player) player->Nickname = nickname;
      reply[nickname] = std::move(player);
    }
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return reply;
}

}  // namespace quelbo::service::storage
