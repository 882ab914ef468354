// Rate limiting with token buckets: each key may spend `perSecond` requests a second on
// average and bursts of up to `burst`. The buckets live in this process or, for several
// instances on one database, in the database (storage/buckets.hpp).
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.hpp"

namespace quelbo::service::auth {

struct RateLimit {
  double perSecond = 10;  // 0 turns the limit off
  double burst = 60;
};

// How long a refused request should wait; nullopt when it may go ahead.
using Wait = std::optional<std::chrono::seconds>;

// One kind of bucket (per device, per client address, ...). Safe from any thread.
class RateLimiter {
 public:
  virtual ~RateLimiter() = default;
  // Spends one token of key's bucket. Returns nullopt when the request may go ahead,
  // otherwise the whole seconds (at least 1) until a token will be there; fails only
  // when shared buckets cannot be reached.
  virtual Result<Wait> Take(std::string_view key) = 0;
};

// The whole seconds (at least 1) until a bucket holding `tokens` has one again.
std::chrono::seconds WaitForToken(double tokens, const RateLimit& limit);

// Buckets in this process's memory.
class MemoryRateLimiter final : public RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MemoryRateLimiter(RateLimit limit) : m_limit(limit) {}

  Result<Wait> Take(std::string_view key) override { return Take(key, Clock::now()); }
  Wait Take(std::string_view key, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };

  double refilled(const Bucket& bucket, Clock::time_point now) const;
  void forgetFullBuckets(Clock::time_point now);

  const RateLimit m_limit;
  std::mutex m_mutex;
  std::unordered_map<std::string, Bucket> m_buckets;
  size_t m_sweepAt = 4096;
};

}  // namespace quelbo::service::auth
