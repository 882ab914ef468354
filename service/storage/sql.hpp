// The small SQL layer the storage code is written against, so that one set of queries
// runs on SQLite and on PostgreSQL. Statements use "?" placeholders and are prepared once
// per connection; values are always bound as parameters, never spliced into the text.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"

namespace quelbo::service::sql {

enum class Dialect { sqlite, postgres };

// One bound value. Texts are borrowed for the duration of the call and bound with their
// length, so a NUL byte inside never cuts them short.
using Param = std::variant<std::nullptr_t, int64_t, double, std::string_view>;
using Params = std::span<const Param>;
using ParamList = std::initializer_list<Param>;

// One result row, valid only inside the row callback. Columns count from 0.
class Row {
 public:
  virtual ~Row() = default;
  virtual bool IsNull(int column) const = 0;
  virtual int64_t Int(int column) const = 0;       // 0 for NULL
  virtual double Real(int column) const = 0;       // 0 for NULL
  virtual std::string Text(int column) const = 0;  // empty for NULL
};

using RowHandler = std::function<void(const Row&)>;

// A connection lent out by a Database. Not thread-safe; one thread uses it at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement, calling onRow for each result row. Returns the number of rows
  // the statement inserted, updated or deleted (0 for a query).
  virtual Result<int64_t> Run(std::string_view statement, Params params, const RowHandler& onRow = {}) = 0;
  // The same with the values written in place: Run("... = ?", {value}).
  Result<int64_t> Run(std::string_view statement, ParamList params, const RowHandler& onRow = {}) {
    return Run(statement, Params(params.begin(), params.size()), onRow);
  }
  // Runs several statements without parameters or results (schema changes).
  virtual Status RunScript(std::string_view script) = 0;
};

// Whether a transaction writes; SQLite funnels writers through one connection so that
// they queue in the process instead of sleeping on the file lock.
enum class Access { read, write };

// A pool of connections to one database. Safe from any thread.
class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // Runs work inside one transaction on a pooled connection: commits when work succeeds,
  // rolls back and returns its error otherwise. PostgreSQL runs read work as Read does,
  // which at its default isolation sees what a transaction would.
  virtual Status Transact(Access access, const std::function<Status(Connection&)>& work) = 0;
  // Runs read-only work on a pooled connection outside a transaction, each statement
  // seeing the database as it is when that statement runs. For work of one statement
  // it saves the BEGIN and COMMIT round trips.
  virtual Status Read(const std::function<Status(Connection&)>& work) = 0;
  // Runs work whose one writing statement commits by itself, without BEGIN and COMMIT
  // (SQLite runs it on its writer).
  virtual Status Write(const std::function<Status(Connection&)>& work) = 0;
};

// Opens "sqlite:PATH" or "postgres://..." / "postgresql://..." with up to maxConnections
// pooled connections (0: the backend's default), without touching the schema.
Result<std::unique_ptr<Database>> Open(std::string_view url, int maxConnections);

// "?, ?, ?" for a list of `count` values.
std::string Placeholders(size_t count);

// Runs one query and returns the first column of its first row, or nullopt when it
// returns no row.
Result<std::optional<int64_t>> QueryInt(Connection& connection, std::string_view statement, ParamList params);

}  // namespace quelbo::service::sql
