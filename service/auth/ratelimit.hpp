// Per-device rate limiting with token buckets: each device may send `perSecond`
// requests a second on average and bursts of up to `burst`. Safe from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quelbo::service::auth {

struct RateLimit {
  double perSecond = 10;  // 0 turns the limit off
  double burst = 60;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(RateLimit limit) : m_limit(limit) {}

  // Spends one token of key's bucket. Returns nullopt when the request may go ahead,
  // otherwise the whole seconds (at least 1) until a token will be there.
  std::optional<std::chrono::seconds> Take(std::string_view key, Clock::time_point now);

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
