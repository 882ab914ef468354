// SQLite storage: one file in WAL mode, one pooled writer and a pool of readers.
#pragma once

#include <memory>
#include <string>

#include "storage/sql.hpp"

namespace quelbo::service::sql {

// Opens (creating it and its folder when missing) the database file at path, with up
// to maxConnections reader connections beside the one writer.
Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path, int maxConnections);

}  // namespace quelbo::service::sql
