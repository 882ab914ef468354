// Saved matches with their reviews, and each device's history of them.
#pragma once

#include <chrono>
#include <cstdint>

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
// with it in the order they were sent, and the device's number of matches in all.
Result<protocol::HistoryResponse> ListGames(sql::Database& database, int64_t deviceId, int64_t page, int64_t pageSize);

}  // namespace quelbo::service::storage
