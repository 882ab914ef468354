#include "storage/sql.hpp"

#include "storage/postgres.hpp"
#include "storage/sqlite.hpp"

namespace quelbo::service::sql {

Result<std::unique_ptr<Database>> Open(std::string_view url, int maxConnections) {
  if (url.starts_with("sqlite:")) {
    std::string path(url.substr(7));
    if (path.empty()) return Fail("invalid database address: sqlite: needs a file path", ErrorKind::invalidInput);
    return OpenSqlite(path, maxConnections);
  }
  if (url.starts_with("postgres://") || url.starts_with("postgresql://")) {
    return OpenPostgres(std::string(url), maxConnections);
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

}  // namespace quelbo::service::sql
