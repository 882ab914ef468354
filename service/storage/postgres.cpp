/*
 * Runs the SQL layer on PostgreSQL through libpq. PostgresDatabase leases a PostgresConnection
 * from a Pool for each unit of work. The connection rewrites "?" to $1, $2 ..., prepares each
 * statement text once, binds the parameters through BoundParams and hands result rows to the
 * caller as PostgresRow. An error raised while the connection itself has failed is marked
 * unavailable, and that connection is closed instead of going back to the pool.
 */
#include "storage/postgres.hpp"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <charconv>
#include <unordered_map>
#include <vector>

#include "storage/pool.hpp"
#include "storage/transaction.hpp"

namespace quelbo::service::sql {
namespace {

struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultCloser>;

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using ConnectionPtr = std::unique_ptr<PGconn, ConnectionCloser>;

// Reads one row of a text-format result, so numbers arrive as decimal text. It borrows the
// PGresult, which Run frees when it returns, so it is valid only inside the row callback.
class PostgresRow final : public Row {
 public:
  PostgresRow(const PGresult* result, int row) : m_result(result), m_row(row) {}
  bool IsNull(int column) const override { return PQgetisnull(m_result, m_row, column) != 0; }
  int64_t Int(int column) const override { return number<int64_t>(column); }
  double Real(int column) const override { return number<double>(column); }
  std::string Text(int column) const override {
    // Built from pointer and length, so NUL bytes inside the value survive; a NULL column reads as
    // an empty string.
    return {PQgetvalue(m_result, m_row, column), static_cast<size_t>(PQgetlength(m_result, m_row, column))};
  }

 private:
  // A NULL column has an empty value, so from_chars fails and the zero-initialised value is
  // returned, which gives Row's 0 for NULL; text that starts with no number gives 0 the same way.
  template <class T>
  T number(int column) const {
    const char* text = PQgetvalue(m_result, m_row, column);
    T value{};
    std::from_chars(text, text + PQgetlength(m_result, m_row, column), value);
    return value;
  }

  const PGresult* m_result;
  int m_row;
};

// The parameters in libpq's arrays. Texts go in binary format, which is their bytes with
// a length, so that a NUL inside is refused by the server instead of cutting the text
// short; numbers go as decimal text, whose type the server takes from the statement.
class BoundParams {
 public:
  explicit BoundParams(Params params) {
    m_numbers.reserve(params.size());
    for (const Param& param : params) {
      if (auto* text = std::get_if<std::string_view>(&param)) {
        // An empty view may have a null data pointer, which libpq takes as SQL NULL, so an empty
        // text points at a literal instead.
        add(text->empty() ? "" : text->data(), text->size(), kBinary);
      } else if (std::holds_alternative<std::nullptr_t>(param)) {
        // A null value pointer is how libpq marks SQL NULL.
        add(nullptr, 0, kText);
      } else if (auto* number = std::get_if<int64_t>(&param)) {
        addNumber(std::to_string(*number));
      } else {
        addNumber(fmt::format("{}", std::get<double>(param)));  // shortest form that reads back the same
      }
    }
  }

  int count() const { return static_cast<int>(m_values.size()); }
  const char* const* values() const { return m_values.data(); }
  const int* lengths() const { return m_lengths.data(); }
  const int* formats() const { return m_formats.data(); }

 private:
  static constexpr int kText = 0;
  static constexpr int kBinary = 1;

  void addNumber(std::string text) {
    m_numbers.push_back(std::move(text));
    add(m_numbers.back().c_str(), m_numbers.back().size(), kText);
  }
  void add(const char* value, size_t length, int format) {
    m_values.push_back(value);
    m_lengths.push_back(static_cast<int>(length));
    m_formats.push_back(format);
  }

  std::vector<std::string> m_numbers;  // reserved up front: values point into it
  std::vector<const char*> m_values;
  std::vector<int> m_lengths;
  std::vector<int> m_formats;
};

// Drops the trailing newline and spaces from libpq messages so that they fit into a one-line
// error.
std::string trimmedMessage(const char* message) {
  std::string text = message ? message : "unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class PostgresConnection final : public Connection {
 public:
  using Connection::Run;

  explicit PostgresConnection(ConnectionPtr handle) : m_handle(std::move(handle)) {}

  // True once libpq no longer reports the connection OK, such as after the server went away; this
  // tells a lost connection from a failed statement.
  bool Broken() const { return PQstatus(m_handle.get()) != CONNECTION_OK; }

  Result<int64_t> Run(std::string_view text, Params params, const RowHandler& onRow) override {
    TRY_ASSIGN(const std::string* name, prepared(text));
    BoundParams bound(params);
    ResultPtr result(PQexecPrepared(m_handle.get(), name->c_str(), bound.count(), bound.values(), bound.lengths(),
                                    bound.formats(), 0));
    TRY(check(result.get(), "failed to run statement"));
    if (onRow) {
      for (int row = 0; row < PQntuples(result.get()); ++row) onRow(PostgresRow(result.get(), row));
    }
    int64_t changed = 0;
    // Commands without a count give an empty string here, which from_chars rejects, leaving
    // changed at 0.
    std::string_view count = PQcmdTuples(result.get());
    std::from_chars(count.data(), count.data() + count.size(), changed);
    return changed;
  }

  Status RunScript(std::string_view script) override {
    ResultPtr result(PQexec(m_handle.get(), std::string(script).c_str()));
    return check(result.get(), "failed to run script");
  }

 private:
  // Prepares each distinct text once per connection, under a name q0, q1, ... taken from the cache
  // size. For example "... WHERE version = ? OR file_name = ?" is sent as "... version = $1 OR
  // file_name = $2". A failed prepare is not cached, so the text is tried again on its next use.
  // The returned pointer stays valid as the map grows, because unordered_map never moves its
  // elements.
  Result<const std::string*> prepared(std::string_view text) {
    auto found = m_names.find(std::string(text));
    if (found != m_names.end()) return &found->second;
    std::string name = fmt::format("q{}", m_names.size());
    ResultPtr result(PQprepare(m_handle.get(), name.c_str(), NumberPlaceholders(text).c_str(), 0, nullptr));
    TRY(check(result.get(), "failed to prepare statement"));
    return &m_names.emplace(std::string(text), std::move(name)).first->second;
  }

  // PQresultStatus reports a fatal error for a null result, so a result libpq could not build also
  // ends here, using the connection's own message instead.
  Status check(const PGresult* result, std::string_view step) const {
    auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return {};
    const char* message = result ? PQresultErrorMessage(result) : PQerrorMessage(m_handle.get());
    return Fail(fmt::format("postgres: {}: {}", step, trimmedMessage(message)),
                Broken() ? ErrorKind::unavailable : ErrorKind::generic);
  }

  ConnectionPtr m_handle;
  std::unordered_map<std::string, std::string> m_names;
};

// Server notices ("relation already exists, skipping") are not errors; keep them quiet.
void ignoreNotice(void*, const char*) {}

Result<std::unique_ptr<PostgresConnection>> connect(const std::string& url) {
  ConnectionPtr handle(PQconnectdb(url.c_str()));
  if (!handle || PQstatus(handle.get()) != CONNECTION_OK) {
    return Fail("failed to connect to postgres: " +
                    trimmedMessage(handle ? PQerrorMessage(handle.get()) : "out of memory"),
                ErrorKind::unavailable);
  }
  PQsetNoticeProcessor(handle.get(), ignoreNotice, nullptr);
  return std::make_unique<PostgresConnection>(std::move(handle));
}

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(const std::string& url, int maxConnections)
      : m_pool([url] { return connect(url); }, maxConnections) {}

  Dialect dialect() const override { return Dialect::postgres; }

  // Read-only work runs without BEGIN and COMMIT: at PostgreSQL's default isolation each
  // statement sees its own snapshot inside a transaction as well, so the transaction
  // would only add two round trips.
  Status Transact(Access access, const std::function<Status(Connection&)>& work) override {
    if (access == Access::read) return Read(work);
    return onPooledConnection(
        [&](PostgresConnection& connection) { return RunTransaction(connection, "BEGIN", work); });
  }

  Status Read(const std::function<Status(Connection&)>& work) override { return onPooledConnection(work); }
  Status Write(const std::function<Status(Connection&)>& work) override { return onPooledConnection(work); }

  // Empty read work still leases a connection, so this fails when none can be made; the connection
  // it makes stays idle in the pool afterwards.
  Status Probe() {
    return Transact(Access::read, [](Connection&) -> Status { return {}; });
  }

 private:
  // Runs work on a pooled connection and closes the connection if it broke meanwhile.
  template <class Work>
  Status onPooledConnection(Work&& work) {
    TRY_ASSIGN(auto lease, m_pool.Acquire());
    Status status = work(*lease);
    // Discarding frees the pool slot, so a later Acquire connects afresh; a healthy connection
    // goes back to the pool when lease is destroyed.
    if (lease->Broken()) lease.Discard();
    return status;
  }

  Pool<PostgresConnection> m_pool;
};

}  // namespace

// A ? inside a single- or double-quoted span is kept as written: "a = ? AND b = '?'" becomes "a =
// $1 AND b = '?'". A doubled quote inside a literal closes the span and opens it again, so the
// state stays right.
std::string NumberPlaceholders(std::string_view statement) {
  std::string out;
  int next = 1;
  char quote = 0;
  for (char c : statement) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += fmt::format("${}", next++);
      continue;
    }
    out += c;
  }
  return out;
}

Result<std::unique_ptr<Database>> OpenPostgres(const std::string& url, int maxConnections) {
  auto database = std::make_unique<PostgresDatabase>(url, maxConnections);
  TRY(database->Probe());
  return database;
}

}  // namespace quelbo::service::sql
