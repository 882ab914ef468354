#include "storage/devices.hpp"

#include <atomic>
#include <optional>

namespace quelbo::service::storage {
namespace {

int64_t seconds(std::chrono::sys_seconds time) { return time.time_since_epoch().count(); }

// How stale a device's last_seen may get before a request refreshes it; refreshing on
// every request would add a row write to each one.
constexpr std::chrono::seconds kLastSeenResolution{3600};

// Expired request keys can never match again (their requests fail the clock check), so
// clearing them is housekeeping, done at most once a second per process.
std::atomic<int64_t> g_lastPurge{0};

Status forgetExpiredRequests(sql::Connection& connection, std::chrono::sys_seconds now) {
  int64_t second = seconds(now);
  int64_t last = g_lastPurge.load();
  if (second <= last || !g_lastPurge.compare_exchange_strong(last, second)) return {};
  TRY(connection.Run("DELETE FROM used_signatures WHERE expires_at < ?", {second}));
  return {};
}

// The stored record of an arriving device that is not banned.
struct Standing {
  std::optional<int64_t> id;  // absent for a device never seen
  std::string hardwareId;
  int64_t lastSeen = 0;

  // The stored record is current enough that admitting the device writes nothing.
  bool Current(const Arrival& arrival, std::chrono::sys_seconds now) const {
    return id && hardwareId == arrival.hardwareId && lastSeen > seconds(now - kLastSeenResolution);
  }
};

// Reads in one statement whether the device is banned (an error) and its record.
Result<Standing> readStanding(sql::Connection& connection, const Arrival& arrival) {
  constexpr std::string_view kQuery =
      "SELECT CASE WHEN EXISTS (SELECT 1 FROM bans WHERE (target = 'hardware_id' AND value = ?) "
      "OR (target = 'public_key' AND value = ?)) THEN 1 ELSE 0 END, "
      "devices.id, devices.hardware_id, devices.last_seen "
      "FROM (SELECT 1 AS one) AS arrival LEFT JOIN devices ON devices.public_key = ?";
  bool banned = false;
  Standing standing;
  TRY(connection.Run(kQuery, {arrival.hardwareId, arrival.publicKey, arrival.publicKey}, [&](const sql::Row& row) {
    banned = row.Int(0) != 0;
    if (!row.IsNull(1)) standing.id = row.Int(1);
    standing.hardwareId = row.Text(2);
    standing.lastSeen = row.Int(3);
  }));
  if (banned) return Fail("device banned", ErrorKind::banned);
  return standing;
}

// The device's id, creating it on first sight and writing only when its hardware id
// changed or last_seen is stale.
Result<int64_t> recordDevice(sql::Connection& connection, const Standing& standing, const Arrival& arrival,
                             std::chrono::sys_seconds now) {
  if (standing.Current(arrival, now)) return *standing.id;
  TRY_ASSIGN(auto id, sql::QueryInt(connection,
                                    "INSERT INTO devices (public_key, hardware_id, first_seen, last_seen) "
                                    "VALUES (?, ?, ?, ?) ON CONFLICT (public_key) DO UPDATE SET "
                                    "hardware_id = excluded.hardware_id, last_seen = excluded.last_seen "
                                    "RETURNING id",
                                    {arrival.publicKey, arrival.hardwareId, seconds(now), seconds(now)}));
  return id.value_or(0);
}

std::string_view targetName(BanTarget target) { return target == BanTarget::hardwareId ? "hardware_id" : "public_key"; }

}  // namespace

Result<int64_t> Admit(sql::Database& database, const Arrival& arrival, std::chrono::sys_seconds now) {
  // Nearly every request comes from a known device with a current record and needs no
  // request key stored, so it is admitted by one read, without taking the writer.
  if (arrival.requestKey.empty()) {
    Standing standing;
    TRY(database.Read([&](sql::Connection& connection) -> Status {
      TRY_ASSIGN(standing, readStanding(connection, arrival));
      return {};
    }));
    if (standing.Current(arrival, now)) return *standing.id;
  }
  int64_t deviceId = 0;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(auto standing, readStanding(connection, arrival));
    if (!arrival.requestKey.empty()) {
      TRY(forgetExpiredRequests(connection, now));
      TRY_ASSIGN(int64_t fresh, connection.Run("INSERT INTO used_signatures (request_key, expires_at) VALUES (?, ?) "
                                               "ON CONFLICT (request_key) DO NOTHING",
                                               {arrival.requestKey, seconds(arrival.expires)}));
      if (fresh == 0) return Fail("replayed request signature", ErrorKind::unauthenticated);
    }
    TRY_ASSIGN(deviceId, recordDevice(connection, standing, arrival, now));
    return {};
  };
  TRY(database.Transact(sql::Access::write, work));
  return deviceId;
}

Result<bool> SetBan(sql::Database& database, BanTarget target, std::string_view value, bool banned) {
  int64_t changed = 0;
  auto work = [&](sql::Connection& connection) -> Status {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto result = banned
                      ? connection.Run("INSERT INTO bans (target, value, created_at) VALUES (?, ?, ?) "
                                       "ON CONFLICT (target, value) DO NOTHING",
                                       {targetName(target), value, seconds(now)})
                      : connection.Run("DELETE FROM bans WHERE target = ? AND value = ?", {targetName(target), value});
    TRY_ASSIGN(changed, std::move(result));
    return {};
  };
  TRY(database.Transact(sql::Access::write, work));
  return changed > 0;
}

}  // namespace quelbo::service::storage
