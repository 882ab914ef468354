// The begin / commit / roll back sequence shared by the database backends.
#pragma once

#include <functional>
#include <string_view>

#include "storage/sql.hpp"

namespace quelbo::service::sql {

// Runs work between begin and COMMIT on one connection; rolls back when work or the
// commit fails and returns that error.
inline Status RunTransaction(Connection& connection, std::string_view begin,
                             const std::function<Status(Connection&)>& work) {
  TRY(connection.Run(begin, {}));
  Status status = work(connection);
  if (status) {
    auto committed = connection.Run("COMMIT", {});
    if (committed) return {};
    status = std::unexpected(std::move(committed).error());
  }
  // The work's or the commit's error is the one to report, whatever the rollback answers.
  (void)connection.Run("ROLLBACK", {});
  return status;
}

}  // namespace quelbo::service::sql
