// Player look-ups: averages and the newest reviews per role.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/records.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::storage {

// Each role's review list holds at most this many reviews, the newest first; the
// averages still cover every review.
inline constexpr int64_t kReviewListCap = 100;

// Looks up nicknames without regard to letter case. The reply has one key per nickname,
// spelled as asked (and the record's nickname too); null for a player with no reviews.
// Reviews written from callerDeviceId are marked as the caller's own.
Result<protocol::PlayersReply> FindPlayers(sql::Database& database, const std::vector<std::string>& nicknames,
                                           int64_t callerDeviceId);

}  // namespace quelbo::service::storage
