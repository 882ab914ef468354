/*
 * Runs the SQL layer on an SQLite file. SqliteDatabase keeps one writer connection behind a mutex
 * for write work and a Pool of reader connections for reads. Each SqliteConnection caches its
 * prepared statements by text, binds the parameters, steps through the rows and resets the
 * statement afterwards. OpenSqlite makes the folder, turns off SQLite's allocation statistics
 * before the first open, and opens the writer before returning.
 */
#include "storage/sqlite.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "storage/pool.hpp"
#include "storage/transaction.hpp"

namespace quelbo::service::sql {
namespace {

// How long a connection waits on another connection's lock before getting SQLITE_BUSY, which
// failure reports as unavailable.
constexpr int kBusyTimeoutMs = 5000;

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementCloser>;

struct HandleCloser {
  void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
using HandlePtr = std::unique_ptr<sqlite3, HandleCloser>;

// Lets the statement cache be searched with a string_view, without a copy per call.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class SqliteRow final : public Row {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) : m_statement(statement) {}
  bool IsNull(int column) const override { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
  int64_t Int(int column) const override { return sqlite3_column_int64(m_statement, column); }
  double Real(int column) const override { return sqlite3_column_double(m_statement, column); }
  // Uses the byte count rather than a terminating NUL, so NUL bytes inside survive; a NULL column
  // gives an empty string.
  std::string Text(int column) const override {
    auto* bytes = sqlite3_column_text(m_statement, column);
    if (!bytes) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(m_statement, column))};
  }

 private:
  sqlite3_stmt* m_statement;
};

// Clears a statement's bindings and state when the call that used it ends.
struct StatementReset {
  sqlite3_stmt* statement;
  // Runs on every return from Run, errors included, so that the next call can step the cached
  // statement again and it no longer holds pointers to the borrowed texts.
  ~StatementReset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

class SqliteConnection final : public Connection {
 public:
  using Connection::Run;

  explicit SqliteConnection(HandlePtr handle) : m_handle(std::move(handle)) {}

  Result<int64_t> Run(std::string_view text, Params params, const RowHandler& onRow) override {
    TRY_ASSIGN(sqlite3_stmt * statement, prepared(text));
    StatementReset reset{statement};
    TRY(bind(statement, params));
    for (;;) {
      int code = sqlite3_step(statement);
      if (code == SQLITE_DONE) break;
      if (code != SQLITE_ROW) return failure("failed to run statement");
      if (onRow) onRow(SqliteRow(statement));
    }
    // A query reports 0; any other statement reports what sqlite3_changes64 gives, the rows
    // changed by the latest insert, update or delete.
    return sqlite3_stmt_readonly(statement) ? 0 : sqlite3_changes64(m_handle.get());
  }

  Status RunScript(std::string_view script) override {
    std::string text(script);
    char* message = nullptr;
    if (sqlite3_exec(m_handle.get(), text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string reason = message ? message : "unknown error";
    // The message was allocated by SQLite, so it is freed with sqlite3_free.
    sqlite3_free(message);
    return Fail("sqlite: " + reason);
  }

 private:
  // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for long. The cached
  // statements are finalized before the handle closes, because m_statements is declared after
  // m_handle and so is destroyed first.
  Result<sqlite3_stmt*> prepared(std::string_view text) {
    auto found = m_statements.find(text);
    if (found != m_statements.end()) return found->second.get();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_handle.get(), text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
      return failure("failed to prepare statement");
    }
    m_statements.emplace(std::string(text), StatementPtr(statement));
    return statement;
  }

  Status bind(sqlite3_stmt* statement, Params params) {
    int index = 1;
    for (const Param& param : params) {
      int code = SQLITE_OK;
      if (auto* number = std::get_if<int64_t>(&param)) {
        code = sqlite3_bind_int64(statement, index, *number);
      } else if (auto* real = std::get_if<double>(&param)) {
        code = sqlite3_bind_double(statement, index, *real);
      } else if (auto* text = std::get_if<std::string_view>(&param)) {
        // An empty view may have no data pointer, which SQLite would store as NULL.
        const char* bytes = text->empty() ? "" : text->data();
        // SQLITE_STATIC binds without a copy, so the text must outlive the step loop; the Param
        // contract lends texts for the whole call.
        code = sqlite3_bind_text64(statement, index, bytes, text->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else {
        code = sqlite3_bind_null(statement, index);
      }
      if (code != SQLITE_OK) return failure("failed to bind parameter");
      ++index;
    }
    return {};
  }

  std::unexpected<Error> failure(std::string_view step) const {
    return Fail(fmt::format("sqlite: {}: {}", step, sqlite3_errmsg(m_handle.get())),
                sqlite3_errcode(m_handle.get()) == SQLITE_BUSY ? ErrorKind::unavailable : ErrorKind::generic);
  }

  HandlePtr m_handle;
  std::unordered_map<std::string, StatementPtr, TextHash, std::equal_to<>> m_statements;
};

// SQLite counts its allocations under one process-wide mutex that every allocation
// takes, which request threads then queue on; the service never reads the counts. The
// setting only applies before SQLite initialises, so it is made before the first open.
void skipAllocationStatistics() {
  // call_once limits the setting to the first open, since it cannot be changed after SQLite has
  // initialised.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Result<std::unique_ptr<SqliteConnection>> connect(const std::string& path) {
  sqlite3* raw = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Wrapped before code is checked: a failed open can still leave a handle, which must be closed
  // and from which the error message is read.
  HandlePtr handle(raw);
  if (code != SQLITE_OK) {
    return Fail(fmt::format("failed to open database {}: {}", path, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code)),
                ErrorKind::unavailable);
  }
  sqlite3_busy_timeout(handle.get(), kBusyTimeoutMs);
  auto connection = std::make_unique<SqliteConnection>(std::move(handle));
  // WAL lets readers run beside the one writer; NORMAL syncs at checkpoints, which WAL
  // keeps safe against corruption (a power cut may lose the last commits, not the file).
  TRY(connection->RunScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"));
  return connection;
}

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(std::string path, std::unique_ptr<SqliteConnection> writer, int maxReaders)
      : m_writer(std::move(writer)), m_readers([path] { return connect(path); }, maxReaders) {}

  Dialect dialect() const override { return Dialect::sqlite; }

  Status Transact(Access access, const std::function<Status(Connection&)>& work) override {
    if (access == Access::write) {
      std::lock_guard lock(m_writerMutex);
      // BEGIN IMMEDIATE takes the file's write lock when the transaction starts rather than at its
      // first write.
      return RunTransaction(*m_writer, "BEGIN IMMEDIATE", work);
    }
    TRY_ASSIGN(auto lease, m_readers.Acquire());
    return RunTransaction(*lease, "BEGIN", work);
  }

  Status Read(const std::function<Status(Connection&)>& work) override {
    TRY_ASSIGN(auto lease, m_readers.Acquire());
    return work(*lease);
  }

  Status Write(const std::function<Status(Connection&)>& work) override {
    std::lock_guard lock(m_writerMutex);
    return work(*m_writer);
  }

 private:
  std::mutex m_writerMutex;
  std::unique_ptr<SqliteConnection> m_writer;
  Pool<SqliteConnection> m_readers;
};

}  // namespace

Result<std::unique_ptr<Database>> OpenSqlite(const std::string& path, int maxConnections) {
  std::error_code error;
  auto folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, so nothing is created: "data.db" skips this step, while
  // "var/data.db" creates var.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) return Fail(fmt::format("failed to create folder {}: {}", folder.string(), error.message()));
  skipAllocationStatistics();
  // Opening the writer here makes a bad path fail the open itself; readers connect only when they
  // are first needed.
  TRY_ASSIGN(auto writer, connect(path));
  return std::make_unique<SqliteDatabase>(path, std::move(writer), maxConnections);
}

}  // namespace quelbo::service::sql
