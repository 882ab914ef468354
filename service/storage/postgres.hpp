// PostgreSQL storage through libpq: a pool of connections, each with its statements
// prepared on first use.
#pragma once

#include <memory>
#include <string>

#include "storage/sql.hpp"

namespace quelbo::service::sql {

// Connects to a libpq connection URI ("postgres://user@host:port/db?...") with up to
// maxConnections pooled connections. Fails when the first connection cannot be made.
Result<std::unique_ptr<Database>> OpenPostgres(const std::string& url, int maxConnections);

// The statement with each "?" outside quotes replaced by $1, $2, ... in order.
std::string NumberPlaceholders(std::string_view statement);

}  // namespace quelbo::service::sql
