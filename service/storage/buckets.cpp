/*
 * Rate limiter whose buckets are rows of rate_buckets, updated by one upsert that refills, takes a
 * token and returns the result. Take runs that statement in a database write and turns a refusal
 * into a wait. Each limiter also deletes, at most once a minute, rows idle long enough to be full.
 */
#include "storage/buckets.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>

namespace quelbo::service::storage {
namespace {

// Full buckets are the same as none; rows untouched that long are cleared, at most this
// often per limiter and process.
constexpr std::chrono::minutes kSweepInterval{1};

// A new bucket starts full less the token taken. An existing one is refilled for the
// time since its last update (never less than nothing, never beyond the burst), then
// gives a token when it holds one. "{refill}" is that refilled amount.
constexpr std::string_view kTakeTemplate =
    "INSERT INTO rate_buckets (kind, bucket_key, tokens, granted, updated_at) VALUES (?, ?, ?, 1, ?) "
    "ON CONFLICT (kind, bucket_key) DO UPDATE SET "
    "tokens = {refill} - CASE WHEN {refill} >= 1 THEN 1 ELSE 0 END, "
    "granted = CASE WHEN {refill} >= 1 THEN 1 ELSE 0 END, "
    "updated_at = {greatest}(rate_buckets.updated_at, excluded.updated_at) "
    "RETURNING tokens, granted";

// Expands the template for the dialect: SQLite's scalar min and max, LEAST and GREATEST elsewhere.
// {refill} appears three times with two placeholders each, which is why Take passes burst and
// perMicro three times after the four insert values.
std::string takeStatement(sql::Dialect dialect) {
  std::string_view least = dialect == sql::Dialect::sqlite ? "min" : "LEAST";
  std::string_view greatest = dialect == sql::Dialect::sqlite ? "max" : "GREATEST";
  std::string refill =
      fmt::format("{}(CAST(? AS DOUBLE PRECISION), rate_buckets.tokens + "
                  "{}(0, excluded.updated_at - rate_buckets.updated_at) * CAST(? AS DOUBLE PRECISION))",
                  least, greatest);
  std::string statement(kTakeTemplate);
  auto replaceAll = [&](std::string_view word, std::string_view with) {
    for (size_t at = statement.find(word); at != std::string::npos; at = statement.find(word, at + with.size())) {
      statement.replace(at, word.size(), with);
    }
  };
  replaceAll("{refill}", refill);
  replaceAll("{greatest}", greatest);
  return statement;
}

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class DatabaseRateLimiter final : public auth::RateLimiter {
 public:
  DatabaseRateLimiter(sql::Database& database, std::string kind, auth::RateLimit limit)
      : m_database(database), m_kind(std::move(kind)), m_limit(limit), m_take(takeStatement(database.dialect())) {}

  Result<auth::Wait> Take(std::string_view key) override {
    // A zero or negative rate means no limit: every call is granted without touching the database.
    if (m_limit.perSecond <= 0) return std::nullopt;
    int64_t now = nowMicros();
    TRY(sweep(now));
    // The refill rate is per microsecond because updated_at is stored in microseconds; at 2 per
    // second, 500,000 microseconds refill one token.
    double perMicro = m_limit.perSecond / 1e6;
    double tokens = 0;
    bool granted = false;
    auto take = [&](sql::Connection& connection) -> Status {
      // The order follows the statement's placeholders: kind, key, starting tokens burst-1, now,
      // then burst and rate for each of the three {refill} copies. With burst 5, a first request
      // leaves 4 tokens.
      sql::ParamList params = {std::string_view(m_kind),
                               key,
                               m_limit.burst - 1,
                               now,
                               m_limit.burst,
                               perMicro,
                               m_limit.burst,
                               perMicro,
                               m_limit.burst,
                               perMicro};
      TRY(connection.Run(m_take, params, [&](const sql::Row& row) {
        tokens = row.Real(0);
        granted = row.Int(1) != 0;
      }));
      return {};
    };
    TRY(m_database.Write(take));
    if (granted) return std::nullopt;
    return auth::WaitForToken(tokens, m_limit);
  }

 private:
  Status sweep(int64_t now) {
    int64_t last = m_lastSweep.load();
    int64_t interval = std::chrono::duration_cast<std::chrono::microseconds>(kSweepInterval).count();
    // Only the thread whose compare-exchange replaces the last sweep time runs the delete, so
    // concurrent calls in one process sweep once per interval.
    if (now - last < interval || !m_lastSweep.compare_exchange_strong(last, now)) return {};
    // A row untouched for burst/perSecond seconds has refilled to full, so deleting it changes
    // nothing; burst 10 at 2 per second gives 5,000,000 microseconds.
    auto refillMicros = static_cast<int64_t>(m_limit.burst / m_limit.perSecond * 1e6);
    return m_database.Write([&](sql::Connection& connection) -> Status {
      TRY(connection.Run("DELETE FROM rate_buckets WHERE kind = ? AND updated_at < ?",
                         {std::string_view(m_kind), now - refillMicros}));
      return {};
    });
  }

  sql::Database& m_database;
  const std::string m_kind;
  const auth::RateLimit m_limit;
  const std::string m_take;
  std::atomic<int64_t> m_lastSweep{0};
};

}  // namespace

std::unique_ptr<auth::RateLimiter> SharedRateLimiter(sql::Database& database, std::string kind, auth::RateLimit limit) {
  return std::make_unique<DatabaseRateLimiter>(database, std::move(kind), limit);
}

}  // namespace quelbo::service::storage
