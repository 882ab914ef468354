// Flagged players: those the user rated low before, or that others rate low, so that the
// user hears of them while the game is in front. Pure functions of a player's record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/records.hpp"

namespace quelbo::app {

// Enough reviews for an average to say something about a player.
inline constexpr size_t kFlagMinimumReviews = 5;

// Why the player is flagged at `threshold` stars, for a notification's text, or nullopt:
// the user's own newest review of them has at most `threshold` stars ("you rated them ★1
// 'rage quit'"), else a role's average is at most `threshold` over at least
// kFlagMinimumReviews reviews ("rated ★1.8 on average as killer over 6 reviews").
std::optional<std::string> FlagReason(const protocol::PlayerInfo& player, int64_t threshold);

}  // namespace quelbo::app
