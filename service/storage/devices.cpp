/*
 * Keeps device records, bans and used signatures in the database. CheckStanding reads the ban
 * status and the device row in one query. RecordDevice writes nothing when that row is current;
 * otherwise it reads again inside a write transaction, then upserts the device and its key and
 * hardware link. RefuseReplay inserts a signature inside the caller's transaction, treats an
 * existing row as a replay, and purges expired rows at most once a second per process.
 */
#include "storage/devices.hpp"

#include <atomic>

namespace quelbo::service::storage {
namespace {

int64_t seconds(std::chrono::sys_seconds time) { return time.time_since_epoch().count(); }

// How stale a device's last_seen may get before a request refreshes it; refreshing on
// every request would add a row write to each one.
constexpr std::chrono::seconds kLastSeenResolution{3600};

// Expired signatures can never match again (their requests fail the clock check), so
// clearing them is housekeeping, done at most once a second per process.
std::atomic<int64_t> g_lastPurge{0};

Status forgetExpiredSignatures(sql::Connection& connection, std::chrono::sys_seconds now) {
  int64_t second = seconds(now);
  int64_t last = g_lastPurge.load();
  // The compare-exchange lets one caller per second run the purge; other callers in the same
  // second, or with a clock behind the last purge, skip it.
  if (second <= last || !g_lastPurge.compare_exchange_strong(last, second)) return {};
  TRY(connection.Run("DELETE FROM used_signatures WHERE expires_at < ?", {second}));
  return {};
}

// One statement: whether a ban reaches the identity (directly or through a key or
// hardware id it was seen with), and the key's record. Each EXISTS is an index look-up.
constexpr std::string_view kStandingQuery =
    "SELECT CASE WHEN EXISTS (SELECT 1 FROM bans WHERE target = 'hardware_id' AND value = ?) "
    "OR EXISTS (SELECT 1 FROM bans WHERE target = 'public_key' AND value = ?) "
    "OR EXISTS (SELECT 1 FROM device_links JOIN bans ON bans.target = 'hardware_id' "
    "AND bans.value = device_links.hardware_id WHERE device_links.public_key = ?) "
    "OR EXISTS (SELECT 1 FROM device_links JOIN bans ON bans.target = 'public_key' "
    "AND bans.value = device_links.public_key WHERE device_links.hardware_id = ?) THEN 1 ELSE 0 END, "
    "devices.id, devices.hardware_id, devices.last_seen "
    "FROM (SELECT 1 AS one) AS arrival LEFT JOIN devices ON devices.public_key = ?";

Result<Standing> readStanding(sql::Connection& connection, const Identity& identity) {
  bool banned = false;
  Standing standing;
  // The five parameters follow the query: hardware id and key for direct bans, key for bans on
  // hardware it was seen with, hardware id for bans on keys seen with it, and key for the device
  // row.
  sql::ParamList params = {identity.hardwareId, identity.publicKey, identity.publicKey, identity.hardwareId,
                           identity.publicKey};
  // The one-row source left-joined to devices yields a row even for an unknown key, so the ban
  // flag is always read; the device columns are then null and id stays absent.
  TRY(connection.Run(kStandingQuery, params, [&](const sql::Row& row) {
    banned = row.Int(0) != 0;
    if (!row.IsNull(1)) standing.id = row.Int(1);
    standing.hardwareId = row.Text(2);
    standing.lastSeen = row.Int(3);
  }));
  // A ban is a failure, not a field, so any caller that receives a Standing knows the device is
  // not banned.
  if (banned) return Fail("device banned", ErrorKind::banned);
  return standing;
}

Result<int64_t> writeDevice(sql::Connection& connection, const Identity& identity, std::chrono::sys_seconds now) {
  TRY_ASSIGN(auto id, sql::QueryInt(connection,
                                    "INSERT INTO devices (public_key, hardware_id, first_seen, last_seen) "
                                    "VALUES (?, ?, ?, ?) ON CONFLICT (public_key) DO UPDATE SET "
                                    "hardware_id = excluded.hardware_id, last_seen = excluded.last_seen "
                                    "RETURNING id",
                                    {identity.publicKey, identity.hardwareId, seconds(now), seconds(now)}));
  // Duplicate pairs are ignored, so each pairing of key and hardware id is recorded once, with the
  // time it was first seen.
  TRY(connection.Run("INSERT INTO device_links (public_key, hardware_id, first_seen) VALUES (?, ?, ?) "
                     "ON CONFLICT (public_key, hardware_id) DO NOTHING",
                     {identity.publicKey, identity.hardwareId, seconds(now)}));
  return id.value_or(0);
}

std::string_view targetName(BanTarget target) { return target == BanTarget::hardwareId ? "hardware_id" : "public_key"; }

}  // namespace

bool Standing::Current(const Identity& identity, std::chrono::sys_seconds now) const {
  // A record last seen 3,599 seconds ago with the same hardware id is current. At 3,600 seconds,
  // or with another hardware id, it is written again.
  return id && hardwareId == identity.hardwareId && lastSeen > seconds(now - kLastSeenResolution);
}

Result<Standing> CheckStanding(sql::Database& database, const Identity& identity) {
  Standing standing;
  TRY(database.Read([&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(standing, readStanding(connection, identity));
    return {};
  }));
  return standing;
}

Result<int64_t> RecordDevice(sql::Database& database, const Identity& identity, const Standing& standing,
                             std::chrono::sys_seconds now) {
  // Nearly every request comes from a known device with a current record: no write.
  if (standing.Current(identity, now)) return *standing.id;
  int64_t deviceId = 0;
  TRY(database.Transact(sql::Access::write, [&](sql::Connection& connection) -> Status {
    // Reading again inside the write transaction checks the bans a second time. It also spares
    // this request the write when a concurrent request has already made the record current.
    TRY_ASSIGN(auto latest, readStanding(connection, identity));
    if (latest.Current(identity, now)) {
      deviceId = *latest.id;
      return {};
    }
    TRY_ASSIGN(deviceId, writeDevice(connection, identity, now));
    return {};
  }));
  return deviceId;
}

Status RefuseReplay(sql::Connection& connection, const UsedSignature& used, std::chrono::sys_seconds now) {
  TRY(forgetExpiredSignatures(connection, now));
  TRY_ASSIGN(int64_t fresh, connection.Run("INSERT INTO used_signatures (request_key, expires_at) VALUES (?, ?) "
                                           "ON CONFLICT (request_key) DO NOTHING",
                                           {used.signature, seconds(used.expires)}));
  // Zero changed rows means the conflict clause skipped a signature that was already stored.
  if (fresh == 0) return Fail("replayed request signature", ErrorKind::unauthenticated);
  return {};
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
  // Zero changed rows means the ban already existed, or there was no ban to lift.
  return changed > 0;
}

}  // namespace quelbo::service::storage
