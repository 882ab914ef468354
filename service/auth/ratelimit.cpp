/*
 * In-process token buckets, one per key, all in one map under one mutex. Take first tops a bucket
 * up for the time since its last use, capped at burst. It then either spends one token or returns
 * the wait that WaitForToken works out. Buckets that have refilled to full are dropped once the
 * map reaches m_sweepAt entries.
 */
#include "auth/ratelimit.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quelbo::service::auth {

std::chrono::seconds WaitForToken(double tokens, const RateLimit& limit) {
  // Time for the missing part of one token, rounded up to whole seconds with a floor of 1: tokens
  // 0.4 at 10 per second gives 0.06 s, reported as 1 s; tokens 0.5 at 0.1 per second gives 5 s.
  double wait = (1 - tokens) / limit.perSecond;
  return std::chrono::seconds(std::max<int64_t>(1, static_cast<int64_t>(std::ceil(wait))));
}

double MemoryRateLimiter::refilled(const Bucket& bucket, Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  // A clock going backwards counts as no time passed, so it never takes tokens away.
  return std::min(m_limit.burst, bucket.tokens + std::max(0.0, elapsed) * m_limit.perSecond);
}

Wait MemoryRateLimiter::Take(std::string_view key, Clock::time_point now) {
  if (m_limit.perSecond <= 0) return std::nullopt;
  std::lock_guard lock(m_mutex);
  // The sweep runs before the insert, so the key being served is never swept in the same call.
  if (m_buckets.size() >= m_sweepAt) forgetFullBuckets(now);
  // An unseen key starts with a full bucket of burst tokens.
  auto [found, added] = m_buckets.try_emplace(std::string(key), Bucket{m_limit.burst, now});
  Bucket& bucket = found->second;
  bucket.tokens = refilled(bucket, now);
  bucket.updated = now;
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return std::nullopt;
  }
  return WaitForToken(bucket.tokens, m_limit);
}

// A full bucket is the same as no bucket, so the map only holds keys seen lately.
void MemoryRateLimiter::forgetFullBuckets(Clock::time_point now) {
  std::erase_if(m_buckets, [&](const auto& entry) { return refilled(entry.second, now) >= m_limit.burst; });
  // The next sweep waits until the map has doubled, with a floor of 4096 entries, so a map that
  // stays large is not swept on every call.
  m_sweepAt = std::max<size_t>(4096, m_buckets.size() * 2);
}

}  // namespace quelbo::service::auth
