// Token buckets kept in the database, so that every service instance on it spends from
// the same buckets. One upsert per request; see auth/ratelimit.hpp for the semantics.
#pragma once

#include <memory>
#include <string>

#include "auth/ratelimit.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::storage {

// Buckets of one kind ("device", "new-key-address", ...) in the rate_buckets table. Time
// is each instance's clock, so instances are expected to keep their clocks in step (a
// clock behind another's only refills nothing until it catches up). The database must
// outlive the limiter.
std::unique_ptr<auth::RateLimiter> SharedRateLimiter(sql::Database& database, std::string kind, auth::RateLimit limit);

}  // namespace quelbo::service::storage
