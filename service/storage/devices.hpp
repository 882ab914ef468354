// Devices, bans and replay protection. A device is its public key; its hardware id is
// recorded with it so that either can be banned.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/sql.hpp"

namespace quelbo::service::storage {

// One verified signed request, as far as admission needs it.
struct Arrival {
  std::string_view publicKey;        // 64 hex digits
  std::string_view hardwareId;       // 64 hex digits
  std::string_view requestKey;       // identifies the signed request for replay refusal; empty: no check
  std::chrono::sys_seconds expires;  // when a replay would be refused by the clock anyway
};

// Admits a request: fails with ErrorKind::banned when its key or hardware id is banned,
// with ErrorKind::unauthenticated when the request key was seen before; otherwise
// records the device (creating it on first sight) and returns its id.
Result<int64_t> Admit(sql::Database& database, const Arrival& arrival, std::chrono::sys_seconds now);

enum class BanTarget { hardwareId, publicKey };

// Bans or lifts a ban; running services see the change with their next request.
// Returns false when there was nothing to change.
Result<bool> SetBan(sql::Database& database, BanTarget target, std::string_view value, bool banned);

}  // namespace quelbo::service::storage
