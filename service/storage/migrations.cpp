#include "storage/migrations.hpp"

#include "storage/games.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "protocol/lookalike.hpp"

namespace quelbo::service::storage {
namespace {

// Times are Unix seconds (devices, bans, signatures) or Unix microseconds (games,
// reviews, releases, rate buckets). "{pk}" is the dialect's auto-numbered 64-bit key;
// "{without_rowid}" marks a table that SQLite may store by its primary key alone.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE devices (
  id {pk},
  public_key TEXT NOT NULL UNIQUE,
  hardware_id TEXT NOT NULL,
  first_seen BIGINT NOT NULL,
  last_seen BIGINT NOT NULL
);
CREATE INDEX devices_by_hardware_id ON devices (hardware_id);
CREATE TABLE bans (
  target TEXT NOT NULL CHECK (target IN ('hardware_id', 'public_key')),
  value TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (target, value)
);
CREATE TABLE used_signatures (
  request_key TEXT PRIMARY KEY,
  expires_at BIGINT NOT NULL
){without_rowid};
CREATE INDEX used_signatures_by_expiry ON used_signatures (expires_at);
CREATE TABLE players (
  id {pk},
  nickname_key TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL
);
CREATE TABLE games (
  id {pk},
  device_id BIGINT NOT NULL REFERENCES devices (id),
  played_at BIGINT NOT NULL,
  survivor_1 TEXT NOT NULL,
  survivor_2 TEXT NOT NULL,
  survivor_3 TEXT NOT NULL,
  survivor_4 TEXT NOT NULL,
  killer TEXT NOT NULL,
  my_nickname TEXT NOT NULL
);
CREATE INDEX games_by_device ON games (device_id, played_at DESC, id DESC);
CREATE TABLE reviews (
  id {pk},
  game_id BIGINT NOT NULL REFERENCES games (id),
  player_id BIGINT NOT NULL REFERENCES players (id),
  device_id BIGINT NOT NULL REFERENCES devices (id),
  nickname TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('survivor', 'killer')),
  rating BIGINT NOT NULL CHECK (rating BETWEEN 1 AND 5),
  comment TEXT NOT NULL,
  tags TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX reviews_by_player ON reviews (player_id, role, created_at DESC, id DESC);
CREATE INDEX reviews_by_game ON reviews (game_id);
CREATE TABLE releases (
  id {pk},
  version TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL UNIQUE,
  signature TEXT NOT NULL,
  notes TEXT NOT NULL,
  published_at BIGINT NOT NULL
);
)sql";

// Every key a hardware id has been seen with and the reverse, so that a ban reaches a
// device that changes either; and the token buckets that several instances share.
// "{real}" is the dialect's double; "{unlogged}" skips PostgreSQL's write-ahead log
// for buckets, which may be lost in a crash without harm.
constexpr std::string_view kVersion2 = R"sql(
CREATE TABLE device_links (
  public_key TEXT NOT NULL,
  hardware_id TEXT NOT NULL,
  first_seen BIGINT NOT NULL,
  PRIMARY KEY (public_key, hardware_id)
){without_rowid};
CREATE INDEX device_links_by_hardware_id ON device_links (hardware_id, public_key);
INSERT INTO device_links (public_key, hardware_id, first_seen) SELECT public_key, hardware_id, first_seen FROM devices;
CREATE {unlogged}TABLE rate_buckets (
  kind TEXT NOT NULL,
  bucket_key TEXT NOT NULL,
  tokens {real} NOT NULL,
  granted BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (kind, bucket_key)
){without_rowid};
CREATE INDEX rate_buckets_by_age ON rate_buckets (kind, updated_at);
)sql";

// The SHA-256 of each release's file, signed with its version by the release signer.
// Releases published before have none: their signatures cover the file alone.
constexpr std::string_view kVersion3 = R"sql(
ALTER TABLE releases ADD COLUMN sha256 TEXT NOT NULL DEFAULT '';
)sql";

// Who was in each match, under the nickname key, so that a device's matches with a player
// and its history filtered by a nickname are found by index without regard to letter
// case. Filled for the matches saved before by IndexGamePlayers.
constexpr std::string_view kVersion4 = R"sql(
CREATE TABLE game_players (
  game_id BIGINT NOT NULL REFERENCES games (id),
  device_id BIGINT NOT NULL REFERENCES devices (id),
  nickname_key TEXT NOT NULL,
  played_at BIGINT NOT NULL,
  PRIMARY KEY (game_id, nickname_key)
);
CREATE INDEX game_players_by_device ON game_players (device_id, nickname_key, played_at DESC);
CREATE INDEX reviews_by_device ON reviews (device_id, player_id, created_at DESC, id DESC);
)sql";

// Every player's look-alike key (protocol/lookalike.hpp), indexed so that a look-up finds
// a misread name's player in the same query as exact names. Filled in for the players
// stored before by backfillLookalikeKeys.
constexpr std::string_view kVersion5 = R"sql(
ALTER TABLE players ADD COLUMN lookalike_key TEXT NOT NULL DEFAULT '';
CREATE INDEX players_by_lookalike_key ON players (lookalike_key);
)sql";

Status backfillLookalikeKeys(sql::Connection& connection) {
  std::vector<std::pair<int64_t, std::string>> players;
  TRY(connection.Run("SELECT id, nickname FROM players", {},
                     [&](const sql::Row& row) { players.emplace_back(row.Int(0), row.Text(1)); }));
  for (const auto& [id, nickname] : players) {
    TRY(connection.Run("UPDATE players SET lookalike_key = ? WHERE id = ?",
                       {std::string_view(protocol::LookalikeKey(nickname)), id}));
  }
  return {};
}

struct Version {
  std::string_view script;
  // Data the script cannot compute in SQL alone; none for most versions.
  Status (*fill)(sql::Connection&) = nullptr;
};

const std::vector<Version> kVersions = {
    {kVersion1}, {kVersion2}, {kVersion3}, {kVersion4, &IndexGamePlayers}, {kVersion5, &backfillLookalikeKeys}};

std::string forDialect(std::string_view script, sql::Dialect dialect) {
  bool sqlite = dialect == sql::Dialect::sqlite;
  const std::pair<std::string_view, std::string_view> kWords[] = {
      {"{pk}", sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
      // A table found only by its key is one B-tree in SQLite instead of a table and an index.
      {"{without_rowid}", sqlite ? " WITHOUT ROWID" : ""},
      {"{real}", sqlite ? "REAL" : "DOUBLE PRECISION"},
      {"{unlogged}", sqlite ? "" : "UNLOGGED "},
  };
  std::string out(script);
  for (auto [word, replacement] : kWords) {
    for (size_t at = out.find(word); at != std::string::npos; at = out.find(word, at + replacement.size())) {
      out.replace(at, word.size(), replacement);
    }
  }
  return out;
}

// Serialises concurrent migrations: SQLite through its write lock, PostgreSQL through a
// transaction-scoped advisory lock (the number is this service's own).
Status lockSchema(sql::Connection& connection, sql::Dialect dialect) {
  if (dialect == sql::Dialect::postgres) TRY(connection.Run("SELECT pg_advisory_xact_lock(734215001)", {}));
  return connection.RunScript(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL)");
}

Status applyNext(sql::Database& database, bool& done) {
  return database.Transact(sql::Access::write, [&](sql::Connection& connection) -> Status {
    TRY(lockSchema(connection, database.dialect()));
    TRY_ASSIGN(auto current, sql::QueryInt(connection, "SELECT MAX(version) FROM schema_migrations", {}));
    int64_t version = current.value_or(0);
    if (version > LatestSchemaVersion()) {
      return Fail(fmt::format("database schema version {} is newer than this service understands ({})", version,
                              LatestSchemaVersion()));
    }
    done = version == LatestSchemaVersion();
    if (done) return {};
    const Version& step = kVersions[static_cast<size_t>(version)];
    TRY(connection.RunScript(forDialect(step.script, database.dialect())));
    if (step.fill) TRY(step.fill(connection));
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    int64_t next = version + 1;
    TRY(connection.Run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                       {next, static_cast<int64_t>(now.time_since_epoch().count())}));
    return {};
  });
}

}  // namespace

int LatestSchemaVersion() { return static_cast<int>(kVersions.size()); }

Status Migrate(sql::Database& database) {
  for (bool done = false; !done;) {
    auto status = applyNext(database, done);
    if (!status) return FailWrap("failed to migrate database schema", std::move(status).error());
  }
  return {};
}

}  // namespace quelbo::service::storage
