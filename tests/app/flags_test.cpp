/*
 * Checks FlagReason, which gives a reason to flag a player as text or nullopt, against a table of
 * players built from review helpers. The user's own newest review decides first, across both
 * roles: at or under the threshold it flags, with the comment quoted when there is one. Without a
 * flagging own review, a role average at or under the threshold flags only over at least five
 * reviews, printed with one decimal, so 2 reads as 2.0.
 */
#include "app/flags.hpp"

#include <gtest/gtest.h>

namespace quelbo::app {
namespace {

// CreatedAt comes from Unix seconds, so a larger number is a newer review, e.g. 300 is newer than
// 200.
protocol::Review review(int64_t rating, bool mine, int64_t unixSeconds, std::string comment = {}) {
  return {.Rating = rating,
          .Comment = std::move(comment),
          .IsMyReview = mine,
          .CreatedAt = protocol::FromUnix(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)))};
}

// Reviews by others, all alike and dated 100, to fill a role to a given count.
std::vector<protocol::Review> others(size_t count, int64_t rating) {
  return std::vector<protocol::Review>(count, review(rating, false, 100));
}

TEST(FlagReason, NamesTheUsersOwnLowRatingFirstThenALowAverageOverEnoughReviews) {
  struct Case {
    std::string name;
    protocol::PlayerInfo player;
    int64_t threshold;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"own rating at the threshold, with its comment",
       {.SurvivorReviews = {review(5, false, 300), review(2, true, 200, "tunneler")}},
       2,
       "you rated them \u26052 'tunneler'"},
      {"own newest review counts across roles",
       {.KillerReviews = {review(1, true, 100)}, .SurvivorReviews = {review(4, true, 200)}},
       2,
       std::nullopt},
      {"own older low review after a newer good one",
       {.KillerReviews = {review(5, true, 300), review(1, true, 100)}},
       2,
       std::nullopt},
      {"own rating above the threshold", {.SurvivorReviews = {review(3, true, 100)}}, 2, std::nullopt},
      {"higher threshold", {.SurvivorReviews = {review(3, true, 100)}}, 3, "you rated them \u26053"},
      {"low killer average over five reviews",
       {.AvgRatingKiller = 1.8, .KillerReviews = others(5, 2)},
       2,
       "rated \u26051.8 on average as killer over 5 reviews"},
      {"low survivor average over six reviews",
       {.AvgRatingSurvivor = 2, .SurvivorReviews = others(6, 2)},
       2,
       "rated \u26052.0 on average as survivor over 6 reviews"},
      {"low average over four reviews only", {.AvgRatingKiller = 1, .KillerReviews = others(4, 1)}, 2, std::nullopt},
      {"average above the threshold", {.AvgRatingKiller = 2.2, .KillerReviews = others(9, 2)}, 2, std::nullopt},
      {"no reviews at all", {.Nickname = "New"}, 5, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(FlagReason(test.player, test.threshold), test.want);
  }
}

}  // namespace
}  // namespace quelbo::app
