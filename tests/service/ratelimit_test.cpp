#include "auth/ratelimit.hpp"

#include <gtest/gtest.h>

namespace quelbo::service::auth {
namespace {

using namespace std::chrono_literals;

TEST(MemoryRateLimiter, AllowsABurstThenRefillsAtTheRate) {
  MemoryRateLimiter limiter({.perSecond = 2, .burst = 3});
  auto start = MemoryRateLimiter::Clock::time_point{} + 1h;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a", start), std::nullopt) << i;
  EXPECT_EQ(limiter.Take("a", start), 1s);
  // Another device has a bucket of its own.
  EXPECT_EQ(limiter.Take("b", start), std::nullopt);
  // Half a second at 2 per second brings one token back, and only one.
  EXPECT_EQ(limiter.Take("a", start + 500ms), std::nullopt);
  EXPECT_EQ(limiter.Take("a", start + 500ms), 1s);
  // A long pause refills to the burst, not beyond.
  auto later = start + 1h;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a", later), std::nullopt) << i;
  EXPECT_NE(limiter.Take("a", later), std::nullopt);
}

TEST(MemoryRateLimiter, RetryAfterCoversTheWaitForOneToken) {
  MemoryRateLimiter limiter({.perSecond = 0.25, .burst = 1});
  auto start = MemoryRateLimiter::Clock::time_point{} + 1h;
  EXPECT_EQ(limiter.Take("a", start), std::nullopt);
  EXPECT_EQ(limiter.Take("a", start), 4s);
  EXPECT_EQ(limiter.Take("a", start + 3s), 1s);
}

TEST(MemoryRateLimiter, ForgetsOnlyFullBucketsWhenTheMapGrows) {
  MemoryRateLimiter limiter({.perSecond = 1, .burst = 2});
  auto start = MemoryRateLimiter::Clock::time_point{} + 1h;
  limiter.Take("busy", start);
  limiter.Take("busy", start);
  // Enough other devices to trigger a sweep; "busy" is still empty afterwards.
  for (int i = 0; i < 5000; ++i) limiter.Take("device" + std::to_string(i), start + 100ms);
  EXPECT_NE(limiter.Take("busy", start + 100ms), std::nullopt);
}

TEST(MemoryRateLimiter, ZeroRateTurnsTheLimitOff) {
  MemoryRateLimiter limiter({.perSecond = 0, .burst = 1});
  auto now = MemoryRateLimiter::Clock::now();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(limiter.Take("a", now), std::nullopt);
}

}  // namespace
}  // namespace quelbo::service::auth
