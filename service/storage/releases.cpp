/*
 * Reads rows of the releases table and publishes new ones. Both look-ups go through findOne, which
 * runs one query in a read transaction and maps its five columns, in order, onto a Release.
 * AddRelease checks for a clash and inserts inside one write transaction.
 */
#include "storage/releases.hpp"

#include <fmt/format.h>

namespace quelbo::service::storage {
namespace {

// Each row overwrites found, so with several rows the last one is returned; a query with no row
// leaves nullopt.
Result<std::optional<Release>> findOne(sql::Database& database, std::string_view query, sql::ParamList params) {
  std::optional<Release> found;
  auto work = [&](sql::Connection& connection) -> Status {
    TRY(connection.Run(query, params, [&](const sql::Row& row) {
      found = Release{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4)};
    }));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return found;
}

}  // namespace

// Releases published in the same microsecond are ordered by id, so the one inserted later counts
// as the latest.
Result<std::optional<Release>> LatestRelease(sql::Database& database) {
  return findOne(
      database,
      "SELECT version, file_name, signature, notes, sha256 FROM releases ORDER BY published_at DESC, id DESC LIMIT 1",
      {});
}

Result<std::optional<Release>> FindRelease(sql::Database& database, std::string_view fileName) {
  return findOne(database, "SELECT version, file_name, signature, notes, sha256 FROM releases WHERE file_name = ?",
                 {fileName});
}

Status AddRelease(sql::Database& database, const Release& release) {
  return database.Transact(sql::Access::write, [&](sql::Connection& connection) -> Status {
    TRY_ASSIGN(auto existing, sql::QueryInt(connection, "SELECT id FROM releases WHERE version = ? OR file_name = ?",
                                            {std::string_view(release.version), std::string_view(release.fileName)}));
    // A stored release with the same version or with the same file name refuses the new one.
    if (existing) return Fail(fmt::format("release {} exists already", release.version), ErrorKind::invalidInput);
    // published_at is stored in Unix microseconds, the unit FromMicros reads back.
    auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    TRY(connection.Run("INSERT INTO releases (version, file_name, signature, notes, sha256, published_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       {std::string_view(release.version), std::string_view(release.fileName),
                        std::string_view(release.signature), std::string_view(release.notes),
                        std::string_view(release.sha256), static_cast<int64_t>(now.time_since_epoch().count())}));
    return {};
  });
}

}  // namespace quelbo::service::storage
