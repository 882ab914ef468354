// Devices, bans and replay protection. A device is its public key; every hardware id it
// was seen with is recorded, and every key a hardware id was seen with, so that a ban
// of either reaches the device after it changes the other.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/sql.hpp"

namespace quelbo::service::storage {

// The identity a verified signed request carries.
struct Identity {
  std::string_view publicKey;   // 64 hex digits
  std::string_view hardwareId;  // 64 hex digits
};

// What the database holds on an arriving device that is not banned.
struct Standing {
  std::optional<int64_t> id;  // absent for a key never seen
  std::string hardwareId;     // the hardware id the key was last seen with
  int64_t lastSeen = 0;       // Unix seconds

  // The record is current enough that admitting the device writes nothing.
  bool Current(const Identity& identity, std::chrono::sys_seconds now) const;
};

// Reads the device's record in one statement. Fails with ErrorKind::banned when the key
// or the hardware id is banned, or any hardware id the key was seen with, or any key
// the hardware id was seen with.
Result<Standing> CheckStanding(sql::Database& database, const Identity& identity);

// Records the device (first sight, a new hardware id, a stale last_seen; nothing when
// `standing` is current) and returns its id. Checks the bans again in the same write.
Result<int64_t> RecordDevice(sql::Database& database, const Identity& identity, const Standing& standing,
                             std::chrono::sys_seconds now);

// A save's signature, remembered until its timestamp leaves the clock window.
struct UsedSignature {
  std::string_view signature;        // 128 hex digits
  std::chrono::sys_seconds expires;  // when a replay would be refused by the clock anyway
};

// Remembers the signature inside the caller's write transaction, so that it is stored
// exactly when the request's work is. Fails with ErrorKind::unauthenticated when it
// was used before.
Status RefuseReplay(sql::Connection& connection, const UsedSignature& used, std::chrono::sys_seconds now);

enum class BanTarget { hardwareId, publicKey };

// Bans or lifts a ban; running services see the change with their next request.
// Returns false when there was nothing to change.
Result<bool> SetBan(sql::Database& database, BanTarget target, std::string_view value, bool banned);

}  // namespace quelbo::service::storage
