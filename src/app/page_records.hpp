// The records the page and the App exchange beyond the review protocol's own: a lobby
// slot as the page shows it, and a review as the page sends it. JSON as in the protocol
// (any letter case, unknown keys ignored, null or missing = zero value).
#pragma once

#include <cstdint>
#include <string>

#include "common/json.hpp"
#include "protocol/records.hpp"

namespace quelbo::app {

// One occupied lobby slot as the page sees it: the PlayerInfo keys at the top level,
// then "character" and "is_anonymous".
struct FrontendPlayer {
  protocol::PlayerInfo Player{};
  std::string Character{};  // may be empty
  bool IsAnonymous = false;
};

// One review as the page sends it when a match is saved; Rating 0 means not rated.
struct PlayerReviewInput {
  std::string Nickname{};
  int64_t Rating = 0;
  std::string Comment{};
  std::string Tags{};
};

}  // namespace quelbo::app

namespace quelbo::json {

template <>
struct Fields<app::PlayerReviewInput> {
  using R = app::PlayerReviewInput;
  static constexpr auto kList = std::tuple{Field{"nickname", &R::Nickname}, Field{"rating", &R::Rating},
                                           Field{"comment", &R::Comment}, Field{"tags", &R::Tags}};
};

// Flattened: the player's keys first, then the slot's own two.
template <>
struct Codec<app::FrontendPlayer> {
  static Value Encode(const app::FrontendPlayer& value);
  static Status Decode(const Value& json, app::FrontendPlayer& out);
};

}  // namespace quelbo::json
