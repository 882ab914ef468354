#include "storage/devices.hpp"

namespace quelbo::service::storage {
namespace {

int64_t seconds(std::chrono::sys_seconds time) { return time.time_since_epoch().count(); }

std::string_view targetName(BanTarget target) {
  return target == BanTarget::hardwareId ? "hardware_id" : "public_key";
}

}  // namespace

Result<int64_t> Admit(sql::Database& database, const Arrival& arrival, std::chrono::sys_seconds now) {
  int64_t deviceId = 0;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(auto banned, sql::QueryInt(connection,
                                          "SELECT 1 FROM bans WHERE (target = 'hardware_id' AND value = ?) "
                                          "OR (target = 'public_key' AND value = ?) LIMIT 1",
                                          {arrival.hardwareId, arrival.publicKey}));
    if (banned) return Fail("device banned", ErrorKind::banned);
    // Each admission also clears what has expired, so the table holds one window's worth.
    TRY(connection.Run("DELETE FROM used_signatures WHERE expires_at < ?", {seconds(now)}));
    TRY_ASSIGN(int64_t fresh, connection.Run("INSERT INTO used_signatures (request_key, expires_at) VALUES (?, ?) "
                                             "ON CONFLICT (request_key) DO NOTHING",
                                             {arrival.requestKey, seconds(arrival.expires)}));
    if (fresh == 0) return Fail("replayed request signature", ErrorKind::unauthenticated);
    TRY_ASSIGN(auto id, sql::QueryInt(connection,
                                      "INSERT INTO devices (public_key, hardware_id, first_seen, last_seen) "
                                      "VALUES (?, ?, ?, ?) ON CONFLICT (public_key) DO UPDATE SET "
                                      "hardware_id = excluded.hardware_id, last_seen = excluded.last_seen "
                                      "RETURNING id",
                                      {arrival.publicKey, arrival.hardwareId, seconds(now), seconds(now)}));
    deviceId = id.value_or(0);
    return {};
  };
  TRY(database.Transact(sql::Access::write, work));
  return deviceId;
}

Result<bool> SetBan(sql::Database& database, BanTarget target, std::string_view value, bool banned) {
  int64_t changed = 0;
  auto work = [&](sql::Connection& connection) -> Status {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto result = banned ? connection.Run("INSERT INTO bans (target, value, created_at) VALUES (?, ?, ?) "
                                          "ON CONFLICT (target, value) DO NOTHING",
                                          {targetName(target), value, seconds(now)})
                         : connection.Run("DELETE FROM bans WHERE target = ? AND value = ?",
                                          {targetName(target), value});
    TRY_ASSIGN(changed, std::move(result));
    return {};
  };
  TRY(database.Transact(sql::Access::write, work));
  return changed > 0;
}

}  // namespace quelbo::service::storage
