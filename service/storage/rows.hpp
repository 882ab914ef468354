// Reading review rows, shared by the player look-up and the history.
#pragma once

#include <chrono>
#include <cstdint>

#include "protocol/records.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::storage {

// The columns ReadReview expects, in order, for "SELECT {kReviewColumns} FROM reviews".
inline constexpr std::string_view kReviewColumns =
    "id, player_id, rating, comment, device_id, created_at, nickname, role, tags";

// Stored times are Unix microseconds.
inline protocol::DateTime FromMicros(int64_t micros) {
  return protocol::FromUnix(std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::microseconds(micros)));
}

// One review row; it is the caller's own when the calling device wrote it.
inline protocol::Review ReadReview(const sql::Row& row, int64_t callerDeviceId) {
  return protocol::Review{.ID = row.Int(0),
                          .PlayerID = row.Int(1),
                          .Rating = row.Int(2),
                          .Comment = row.Text(3),
                          .IsMyReview = row.Int(4) == callerDeviceId,
                          .CreatedAt = FromMicros(row.Int(5)),
                          .Nickname = row.Text(6),
                          .Role = protocol::RoleNamed(row.Text(7)),
                          .Tags = row.Text(8)};
}

}  // namespace quelbo::service::storage
