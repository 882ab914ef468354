#include "storage/games.hpp"

#include <fmt/format.h>

#include "nickname.hpp"
#include "storage/rows.hpp"

namespace quelbo::service::storage {
namespace {

std::string_view survivorAt(const protocol::SaveGameRequest& game, size_t slot) {
  return slot < game.Survivors.size() ? std::string_view(game.Survivors[slot]) : std::string_view();
}

Result<int64_t> playerId(sql::Connection& connection, std::string_view nickname) {
  // The no-op update makes RETURNING answer for an existing player too.
  std::string key = NicknameKey(nickname);
  TRY_ASSIGN(auto id, sql::QueryInt(connection,
                                    "INSERT INTO players (nickname_key, nickname) VALUES (?, ?) "
                                    "ON CONFLICT (nickname_key) DO UPDATE SET nickname_key = excluded.nickname_key "
                                    "RETURNING id",
                                    {std::string_view(key), nickname}));
  return id.value_or(0);
}

Status saveReview(sql::Connection& connection, int64_t gameId, int64_t deviceId, const protocol::ReviewReq& review,
                  int64_t nowMicros) {
  TRY_ASSIGN(int64_t player, playerId(connection, review.Nickname));
  TRY(connection.Run("INSERT INTO reviews (game_id, player_id, device_id, nickname, role, rating, comment, tags, "
                     "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {gameId, player, deviceId, std::string_view(review.Nickname), protocol::RoleName(review.Role),
                      review.Rating, std::string_view(review.Comment), std::string_view(review.Tags), nowMicros}));
  return {};
}

protocol::Game readGame(const sql::Row& row) {
  return protocol::Game{.ID = row.Int(0),
                        .PlayedAt = FromMicros(row.Int(1)),
                        .Survivor1 = row.Text(2),
                        .Survivor2 = row.Text(3),
                        .Survivor3 = row.Text(4),
                        .Survivor4 = row.Text(5),
                        .Killer = row.Text(6),
                        .MyNickname = row.Text(7)};
}

Status attachReviews(sql::Connection& connection, protocol::Game& game, int64_t deviceId) {
  static const std::string kQuery = fmt::format("SELECT {} FROM reviews WHERE game_id = ? ORDER BY id", kReviewColumns);
  TRY(connection.Run(kQuery, {game.ID},
                     [&](const sql::Row& row) { game.Reviews.push_back(ReadReview(row, deviceId)); }));
  return {};
}

}  // namespace

Result<int64_t> SaveGame(sql::Database& database, int64_t deviceId, const protocol::SaveGameRequest& game, Micros now,
                         const UsedSignature& signature) {
  int64_t nowMicros = now.time_since_epoch().count();
  int64_t gameId = 0;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY(RefuseReplay(connection, signature, std::chrono::floor<std::chrono::seconds>(now)));
    TRY_ASSIGN(auto id,
               sql::QueryInt(connection,
                             "INSERT INTO games (device_id, played_at, survivor_1, survivor_2, survivor_3, "
                             "survivor_4, killer, my_nickname) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                             {deviceId, nowMicros, survivorAt(game, 0), survivorAt(game, 1), survivorAt(game, 2),
                              survivorAt(game, 3), std::string_view(game.Killer), std::string_view(game.MyNickname)}));
    gameId = id.value_or(0);
    if (!game.Reviews) return {};
    for (const protocol::ReviewReq& review : *game.Reviews)
      TRY(saveReview(connection, gameId, deviceId, review, nowMicros));
    return {};
  };
  TRY(database.Transact(sql::Access::write, work));
  return gameId;
}

Result<protocol::HistoryResponse> ListGames(sql::Database& database, int64_t deviceId, int64_t page, int64_t pageSize) {
  protocol::HistoryResponse history;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(auto total, sql::QueryInt(connection, "SELECT COUNT(*) FROM games WHERE device_id = ?", {deviceId}));
    history.Total = total.value_or(0);
    TRY(connection.Run("SELECT id, played_at, survivor_1, survivor_2, survivor_3, survivor_4, killer, my_nickname "
                       "FROM games WHERE device_id = ? ORDER BY played_at DESC, id DESC LIMIT ? OFFSET ?",
                       {deviceId, pageSize, (page - 1) * pageSize},
                       [&](const sql::Row& row) { history.Games.push_back(readGame(row)); }));
    for (protocol::Game& game : history.Games) TRY(attachReviews(connection, game, deviceId));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return history;
}

}  // namespace quelbo::service::storage
