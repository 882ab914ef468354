#include "storage/sql.hpp"

#include "storage/postgres.hpp"
#include "storage/sqlite.hpp"

#include <algorithm>
#include <thread>

namespace quelbo::service::sql {
namespace {

// SQLite works inside this process, so readers beyond the cores only queue for them and
// contend in SQLite's locks: on 2 cores, 4 readers served 32 clients about 1.5 times as
// fast as 32 readers. A PostgreSQL server is usually another machine, and its connections
// mostly wait on the network.
constexpr int kSqliteReadersPerCore = 2;
constexpr int kPostgresConnections = 16;

int sqliteReaders() {
  return kSqliteReadersPerCore * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

Result<std::unique_ptr<Database>> Open(std::string_view url, int maxConnections) {
  if (url.starts_with("sqlite:")) {
    std::string path(url.substr(7));
    if (path.empty()) return Fail("invalid database address: sqlite: needs a file path", ErrorKind::invalidInput);
    return OpenSqlite(path, maxConnections > 0 ? maxConnections : sqliteReaders());
  }
  if (url.starts_with("postgres://") || url.starts_with("postgresql://")) {
    return OpenPostgres(std::string(url), maxConnections > 0 ? maxConnections : kPostgresConnections);
  }
  return Fail("invalid database address: use sqlite:PATH or postgres://...", ErrorKind::invalidInput);
}

Result<std::optional<int64_t>> QueryInt(Connection& connection, std::string_view statement, ParamList params) {
  std::optional<int64_t> value;
  TRY(connection.Run(statement, params, [&](const Row& row) {
    if (!value) value = row.Int(0);
  }));
  return value;
}

std::string Placeholders(size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

}  // namespace quelbo::service::sql
