// Player look-ups: averages and the newest reviews per role.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/records.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::storage {

// Each role's review list holds at most this many reviews, the newest first; the
// averages still cover every review.
inline constexpr int64_t kReviewListCap = 100;
// A look-up answers at most this many reviews in all, shared by the players it asks
// for, so that its reply stays within a few megabytes however many it names (a review
// is at most about 2.5 KB of JSON). ListPlayerReviews pages through the rest.
inline constexpr int64_t kLookupReviewBudget = 1000;

// The length of each role's list in a look-up of `players` distinct players: their
// share of kLookupReviewBudget, from 1 to kReviewListCap.
int64_t ReviewListCap(size_t players);

// Looks up nicknames without regard to letter case. The reply has one key per nickname,
// spelled as asked (and the record's nickname too); null for a player with no reviews.
// A nickname no player has, whose look-alike key (protocol/lookalike.hpp) some players
// have, is answered by the one with the most reviews: its own nickname, ReadAs the name
// asked, Ambiguous and Candidates (the others' nicknames) when there were several. An
// exact match always wins over look-alikes.
// Reviews written from callerDeviceId are marked as the caller's own. Each role's list
// holds the newest ReviewListCap(distinct players asked).
Result<protocol::PlayersReply> FindPlayers(sql::Database& database, const std::vector<std::string>& nicknames,
                                           int64_t callerDeviceId);

// One page (from 1) of the player's reviews in one role, newest first, and how many
// there are in all; an empty page for a nickname never stored.
Result<protocol::ReviewPage> ListPlayerReviews(sql::Database& database, std::string_view nickname,
                                               std::string_view role, int64_t page, int64_t pageSize,
                                               int64_t callerDeviceId);

}  // namespace quelbo::service::storage
