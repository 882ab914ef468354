/*
 * Saves matches, lists a device's match history and sums up a device's past matches with given
 * players, all through the sql layer. SaveGame works inside one write transaction. It refuses a
 * replayed signature, inserts the game row and records each distinct nickname key in game_players.
 * Then, for each review, it finds or creates the player and inserts the review. ListGames'
 * nickname filter and FindMetBefore read game_players, so they find only matches whose players
 * were recorded; IndexGamePlayers records them for matches that have none. Every nickname is
 * matched through NicknameKey, so keys written and keys queried come from the same function.
 */
#include "storage/games.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "nickname.hpp"
#include "protocol/lookalike.hpp"
#include "storage/rows.hpp"
#include "validate.hpp"

namespace quelbo::service::storage {
namespace {

// Slots past the end of Survivors give an empty view, so a request with fewer than four survivors
// still fills all four survivor columns, with empty text, and playerKeysOf later drops those empty
// names.
std::string_view survivorAt(const protocol::SaveGameRequest& game, size_t slot) {
  return slot < game.Survivors.size() ? std::string_view(game.Survivors[slot]) : std::string_view();
}

Result<int64_t> playerId(sql::Connection& connection, std::string_view nickname) {
  // The no-op update makes RETURNING answer for an existing player too.
  std::string key = NicknameKey(nickname);
  std::string lookalike = protocol::LookalikeKey(nickname);
  TRY_ASSIGN(auto id, sql::QueryInt(connection,
                                    "INSERT INTO players (nickname_key, nickname, lookalike_key) VALUES (?, ?, ?) "
                                    "ON CONFLICT (nickname_key) DO UPDATE SET nickname_key = excluded.nickname_key "
                                    "RETURNING id",
                                    {std::string_view(key), nickname, std::string_view(lookalike)}));
  // If the statement yields no row, the id falls back to 0.
  return id.value_or(0);
}

// The nickname keys of the non-empty nicknames, each once.
std::vector<std::string> playerKeysOf(const std::vector<std::string_view>& nicknames) {
  std::vector<std::string> keys;
  for (std::string_view nickname : nicknames) {
    if (nickname.empty()) continue;
    std::string key = NicknameKey(nickname);
    // A linear search keeps first-seen order; nicknames that NicknameKey maps to one key give a
    // single entry, so each key is inserted once per call.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

Status recordPlayers(sql::Connection& connection, int64_t gameId, int64_t deviceId, int64_t playedAtMicros,
                     const std::vector<std::string_view>& nicknames) {
  for (const std::string& key : playerKeysOf(nicknames)) {
    // A key already recorded for this game is skipped instead of failing the surrounding
    // transaction.
    TRY(connection.Run("INSERT INTO game_players (game_id, device_id, nickname_key, played_at) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT DO NOTHING",
                       {gameId, deviceId, std::string_view(key), playedAtMicros}));
  }
  return {};
}

// Everyone in a match: survivors, killer and the players reviewed with it.
std::vector<std::string_view> namesOf(const protocol::SaveGameRequest& game) {
  // Five fixed entries come first, then each reviewed nickname, so a reviewed player outside the
  // survivor and killer columns is still recorded; my_nickname is not among them.
  std::vector<std::string_view> names = {survivorAt(game, 0), survivorAt(game, 1), survivorAt(game, 2),
                                         survivorAt(game, 3), game.Killer};
  if (game.Reviews) {
    for (const protocol::ReviewReq& review : *game.Reviews) names.push_back(review.Nickname);
  }
  return names;
}

// A LIKE pattern matching keys that contain the nickname's key; "!" escapes the
// pattern's own characters.
std::string containsPattern(std::string_view nickname) {
  // Example: a key a_b becomes %a!_b%, so the underscore matches only itself under ESCAPE '!'.
  std::string pattern = "%";
  for (char c : NicknameKey(nickname)) {
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  return pattern + "%";
}

Status saveReview(sql::Connection& connection, int64_t gameId, int64_t deviceId, const protocol::ReviewReq& review,
                  int64_t nowMicros) {
  // The player row must exist first, since the review stores its id.
  TRY_ASSIGN(int64_t player, playerId(connection, review.Nickname));
  TRY(connection.Run("INSERT INTO reviews (game_id, player_id, device_id, nickname, role, rating, comment, tags, "
                     "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {gameId, player, deviceId, std::string_view(review.Nickname), protocol::RoleName(review.Role),
                      review.Rating, std::string_view(review.Comment), std::string_view(review.Tags), nowMicros}));
  return {};
}

protocol::Game readGame(const sql::Row& row) {
  // Field order follows the column order of the page SELECT in ListGames: id, played_at, survivors
  // 1–4, killer, my_nickname.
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
  // Built once on first call. ORDER BY id returns reviews in insertion order, which SaveGame makes
  // the order of the request.
  static const std::string kQuery = fmt::format("SELECT {} FROM reviews WHERE game_id = ? ORDER BY id", kReviewColumns);
  TRY(connection.Run(kQuery, {game.ID},
                     [&](const sql::Row& row) { game.Reviews.push_back(ReadReview(row, deviceId)); }));
  return {};
}

}  // namespace

Result<int64_t> SaveGame(sql::Database& database, int64_t deviceId, const protocol::SaveGameRequest& game, Micros now,
                         const UsedSignature& signature) {
  // This one timestamp becomes the game's played_at, every game_players.played_at and every
  // review's created_at.
  int64_t nowMicros = now.time_since_epoch().count();
  int64_t gameId = 0;
  auto work = [&](sql::Connection& connection) -> Status {
    // Runs before any insert, so a repeated request fails before anything of the match is written;
    // the signature check uses whole seconds.
    TRY(RefuseReplay(connection, signature, std::chrono::floor<std::chrono::seconds>(now)));
    TRY_ASSIGN(auto id,
               sql::QueryInt(connection,
                             "INSERT INTO games (device_id, played_at, survivor_1, survivor_2, survivor_3, "
                             "survivor_4, killer, my_nickname) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                             {deviceId, nowMicros, survivorAt(game, 0), survivorAt(game, 1), survivorAt(game, 2),
                              survivorAt(game, 3), std::string_view(game.Killer), std::string_view(game.MyNickname)}));
    // Kept outside the lambda so the id can be returned once Transact has succeeded.
    gameId = id.value_or(0);
    TRY(recordPlayers(connection, gameId, deviceId, nowMicros, namesOf(game)));
    if (!game.Reviews) return {};
    for (const protocol::ReviewReq& review : *game.Reviews)
      TRY(saveReview(connection, gameId, deviceId, review, nowMicros));
    return {};
  };
  TRY(database.Transact(sql::Access::write, work));
  return gameId;
}

Result<protocol::HistoryResponse> ListGames(sql::Database& database, int64_t deviceId, int64_t page, int64_t pageSize,
                                            std::string_view nickname) {
  static constexpr std::string_view kAll = "device_id = ?";
  static constexpr std::string_view kWithPlayer =
      "device_id = ? AND id IN (SELECT game_id FROM game_players WHERE device_id = ? AND nickname_key LIKE ? "
      "ESCAPE '!')";
  // Always built, but bound only when filtered; an empty nickname would give "%%", which matches
  // every key.
  const std::string pattern = containsPattern(nickname);
  const bool filtered = !nickname.empty();
  const std::string_view where = filtered ? kWithPlayer : kAll;
  std::vector<sql::Param> params = {deviceId};
  // kWithPlayer has three placeholders: the outer device_id, the subquery's device_id, then the
  // LIKE pattern, bound in that order.
  if (filtered) params.insert(params.end(), {deviceId, std::string_view(pattern)});

  protocol::HistoryResponse history;
  auto work = [&](sql::Connection& connection) -> Status {
    int64_t total = 0;
    // The count and the page run in the same read transaction, using the same WHERE clause and
    // parameters.
    TRY(connection.Run(fmt::format("SELECT COUNT(*) FROM games WHERE {}", where), params,
                       [&](const sql::Row& row) { total = row.Int(0); }));
    history.Total = total;
    std::vector<sql::Param> pageParams = params;
    // LIMIT then OFFSET; for example page 3 with pageSize 20 binds LIMIT 20 OFFSET 40, and page 1
    // gives offset 0.
    pageParams.insert(pageParams.end(), {pageSize, (page - 1) * pageSize});
    // id DESC breaks ties between matches with equal played_at, so paging stays stable.
    TRY(connection.Run(fmt::format("SELECT id, played_at, survivor_1, survivor_2, survivor_3, survivor_4, killer, "
                                   "my_nickname FROM games WHERE {} ORDER BY played_at DESC, id DESC LIMIT ? OFFSET ?",
                                   where),
                       pageParams, [&](const sql::Row& row) { history.Games.push_back(readGame(row)); }));
    // One extra query for each match on the page.
    for (protocol::Game& game : history.Games) TRY(attachReviews(connection, game, deviceId));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return history;
}

Result<protocol::MetBeforeReply> FindMetBefore(sql::Database& database, int64_t deviceId,
                                               const std::vector<std::string>& nicknames) {
  // Only nicknames a save may store are asked: the rest were never stored.
  std::vector<std::string_view> storable;
  for (const std::string& nickname : nicknames) {
    if (IsStorableNickname(nickname)) storable.push_back(nickname);
  }
  // Keys are deduplicated, so spellings that share a key produce one IN entry and one result row.
  const std::vector<std::string> keys = playerKeysOf(storable);
  std::map<std::string, protocol::MetBefore> byKey;
  // With no storable nickname no query runs, and every nickname gets null below.
  if (!keys.empty()) {
    // The review columns come first, so ReadReview reads them where it expects them.
    const std::string query = fmt::format(
        "SELECT {}, met.nickname_key, met.matches, met.last_played FROM "
        "(SELECT gp.nickname_key AS nickname_key, COUNT(*) AS matches, MAX(gp.played_at) AS last_played, "
        "(SELECT mine.id FROM reviews mine JOIN players ON players.id = mine.player_id "
        "WHERE mine.device_id = ? AND players.nickname_key = gp.nickname_key "
        "ORDER BY mine.created_at DESC, mine.id DESC LIMIT 1) AS review_id "
        "FROM game_players gp WHERE gp.device_id = ? AND gp.nickname_key IN ({}) GROUP BY gp.nickname_key) met "
        "LEFT JOIN reviews ON reviews.id = met.review_id",
        kReviewColumns, sql::Placeholders(keys.size()));
    // The first deviceId binds the review subquery's mine.device_id and the second binds
    // gp.device_id; the keys then fill the IN list in order.
    std::vector<sql::Param> params = {deviceId, deviceId};
    params.insert(params.end(), keys.begin(), keys.end());
    auto readRow = [&](const sql::Row& row) {
      // Columns 9 to 11 are the met columns that follow the review columns.
      protocol::MetBefore& met = byKey[row.Text(9)];
      met.Matches = row.Int(10);
      met.LastPlayedAt = FromMicros(row.Int(11));
      // The LEFT JOIN leaves the review columns null when the device never reviewed that player,
      // so a null column 0 means no review.
      if (!row.IsNull(0)) met.MyLastReview = ReadReview(row, deviceId);
    };
    auto read = [&](sql::Connection& connection) -> Status {
      TRY(connection.Run(query, params, readRow));
      return {};
    };
    TRY(database.Read(read));
  }
  protocol::MetBeforeReply reply;
  for (const std::string& nickname : nicknames) {
    // Non-storable nicknames skip the lookup. Spellings with one key share one entry, yet the
    // reply is keyed by each spelling as asked.
    auto met = IsStorableNickname(nickname) ? byKey.find(NicknameKey(nickname)) : byKey.end();
    reply[nickname] = met == byKey.end() ? std::nullopt : std::optional(met->second);
  }
  return reply;
}

Status IndexGamePlayers(sql::Connection& connection) {
  struct Unindexed {
    int64_t deviceId, playedAt;
    std::vector<std::string> names;
  };
  std::map<int64_t, Unindexed> games;
  // NOT EXISTS picks only matches with no game_players row, so running this again skips matches
  // already recorded.
  TRY(connection.Run(
      "SELECT id, device_id, played_at, survivor_1, survivor_2, survivor_3, survivor_4, killer "
      "FROM games WHERE NOT EXISTS (SELECT 1 FROM game_players WHERE game_players.game_id = games.id)",
      {}, [&](const sql::Row& row) {
        // my_nickname is not read, matching namesOf, which leaves it out too.
        games[row.Int(0)] = {row.Int(1), row.Int(2), {row.Text(3), row.Text(4), row.Text(5), row.Text(6), row.Text(7)}};
      }));
  // With nothing to index, the full scan of reviews below is skipped.
  if (games.empty()) return {};
  // Reads every review and keeps only those whose match is being indexed, adding the reviewed
  // nickname to that match's names.
  TRY(connection.Run("SELECT game_id, nickname FROM reviews", {}, [&](const sql::Row& row) {
    if (auto game = games.find(row.Int(0)); game != games.end()) game->second.names.push_back(row.Text(1));
  }));
  for (const auto& [id, game] : games) {
    TRY(recordPlayers(connection, id, game.deviceId, game.playedAt,
                      std::vector<std::string_view>(game.names.begin(), game.names.end())));
  }
  return {};
}

}  // namespace quelbo::service::storage
