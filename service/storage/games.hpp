// Saved matches with their reviews, and each device's history of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.hpp"
#include "storage/devices.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::storage {

using Micros = std::chrono::sys_time<std::chrono::microseconds>;

// Stores a validated match and its reviews in one transaction, played and written at
// `now`, and returns the match's id. The request's signature is remembered in the same
// transaction, so a save is stored once even when its request is sent again after a
// lost answer; a signature seen before fails with ErrorKind::unauthenticated.
Result<int64_t> SaveGame(sql::Database& database, int64_t deviceId, const protocol::SaveGameRequest& game, Micros now,
                         const UsedSignature& signature);

// One page (from 1) of the device's matches, newest first, each with the reviews saved
// with it in the order they were sent, and the device's number of matches in all. With a
// nickname, only the matches with a player whose nickname contains it, in any letter
// case, and their number.
Result<protocol::HistoryResponse> ListGames(sql::Database& database, int64_t deviceId, int64_t page, int64_t pageSize,
                                            std::string_view nickname = {});

// For each nickname, the device's matches with that player: how many, the last one's
// time and the device's newest review of the player, in one query. The reply has one key
// per nickname, spelled as asked; null for a player the device never played with.
Result<protocol::MetBeforeReply> FindMetBefore(sql::Database& database, int64_t deviceId,
                                               const std::vector<std::string>& nicknames);

// Records who was in every match that has no players recorded yet (matches saved before
// the players were recorded with them).
Status IndexGamePlayers(sql::Connection& connection);

}  // namespace quelbo::service::storage
