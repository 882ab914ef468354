/*
 * Decides whether a player should be flagged. newestOwnReview scans both role lists for the user's
 * latest review, and FlagReason reports that review when its rating is within the threshold.
 * Otherwise lowAverage checks the killer average and then the survivor average against the
 * threshold and the minimum review count.
 */
#include "app/flags.hpp"

#include <fmt/format.h>

#include <tuple>

namespace quelbo::app {
namespace {

// Orders by utc first and by nanos only to break a tie, so two reviews made in the same second are
// still ranked.
bool earlier(const protocol::DateTime& a, const protocol::DateTime& b) {
  return std::tie(a.utc, a.nanos) < std::tie(b.utc, b.nanos);
}

// The user's newest review of the player in either role, when there is one.
const protocol::Review* newestOwnReview(const protocol::PlayerInfo& player) {
  const protocol::Review* newest = nullptr;
  for (const auto* list : {&player.KillerReviews, &player.SurvivorReviews}) {
    for (const protocol::Review& review : *list) {
      // The comparison is strict, so of two own reviews with equal timestamps the first one met is
      // kept, and the killer list is scanned before the survivor list.
      if (review.IsMyReview && (!newest || earlier(newest->CreatedAt, review.CreatedAt))) newest = &review;
    }
  }
  return newest;
}

std::optional<std::string> lowAverage(std::string_view role, double average, size_t reviews, int64_t threshold) {
  // An average of zero or less counts as no rating and never flags. For example, at threshold 2 an
  // average of 1.8 over 6 reviews flags, but the same average over 4 reviews does not.
  if (reviews < kFlagMinimumReviews || average <= 0 || average > static_cast<double>(threshold)) return std::nullopt;
  return fmt::format("rated \u2605{:.1f} on average as {} over {} reviews", average, role, reviews);
}

}  // namespace

std::optional<std::string> FlagReason(const protocol::PlayerInfo& player, int64_t threshold) {
  // A rating of 0 means unrated and is skipped. The user's own newest review is checked before any
  // average, so an older low review that a newer, higher one follows does not flag.
  if (const protocol::Review* own = newestOwnReview(player); own && own->Rating > 0 && own->Rating <= threshold) {
    if (own->Comment.empty()) return fmt::format("you rated them \u2605{}", own->Rating);
    return fmt::format("you rated them \u2605{} '{}'", own->Rating, own->Comment);
  }
  // The killer average is checked first, so a player low in both roles is described by the killer
  // line.
  if (auto killer = lowAverage("killer", player.AvgRatingKiller, player.KillerReviews.size(), threshold)) return killer;
  return lowAverage("survivor", player.AvgRatingSurvivor, player.SurvivorReviews.size(), threshold);
}

}  // namespace quelbo::app
