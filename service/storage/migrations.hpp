// Versioned schema changes. Each version is applied once, in order, in its own
// transaction, and recorded in schema_migrations; a database from a newer service is
// refused rather than guessed at.
#pragma once

#include "storage/sql.hpp"

namespace quelbo::service::storage {

// The schema version this build writes and reads.
int LatestSchemaVersion();

// Brings the database up to LatestSchemaVersion(). Safe when several service instances
// start on one database at once.
Status Migrate(sql::Database& database);

}  // namespace quelbo::service::storage
