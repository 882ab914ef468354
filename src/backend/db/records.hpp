// The JSON records exchanged with the review service and passed on to the page. Keys are
// the same on both sides; each record's fields are listed below in wire order. Reading
// follows the json layer's rules (any letter case, unknown keys ignored, null or missing
// = zero value, wrong type = error). Lists are written [] when empty, except where a
// field is std::optional and the wire wants null for "none". Every member has an
// initialiser, so designated initialisers may leave any of them out without a warning.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/db/datetime.hpp"
#include "common/json.hpp"

namespace quelbo::db {

// One review of a player. The author is not named; IsMyReview says whether the service
// attributes it to the calling device.
struct Review {
  int64_t ID = 0;
  int64_t PlayerID = 0;
  int64_t Rating = 0;  // 1 to 5
  std::string Comment{};
  bool IsMyReview = false;
  DateTime CreatedAt{};
  std::string Nickname{};  // the reviewed player
  std::string Role{};      // "killer" or "survivor"
  std::string Tags{};      // tag identifiers joined by ",", may be empty
};

// One player as the service knows it. A default record with only a nickname is the blank
// record of a player the service does not know: averages 0, both lists [].
struct PlayerInfo {
  std::string Nickname{};
  double AvgRatingKiller = 0;    // 0 means no rating yet
  double AvgRatingSurvivor = 0;  // 0 means no rating yet
  std::vector<Review> KillerReviews{};
  std::vector<Review> SurvivorReviews{};
};

// One saved match.
struct Game {
  int64_t ID = 0;
  DateTime PlayedAt{};
  std::string Survivor1{};  // lobby slot order; empty when the slot had nobody
  std::string Survivor2{};
  std::string Survivor3{};
  std::string Survivor4{};
  std::string Killer{};
  std::string MyNickname{};
  std::vector<Review> Reviews{};
};

// One review inside a match save.
struct ReviewReq {
  std::string Nickname{};
  int64_t Rating = 0;  // 1 to 5
  std::string Comment{};
  std::string Role{};  // "survivor" or "killer"
  std::string Tags{};
};

// The body of "POST /reviews". Reviews is written null when there is none.
struct SaveGameRequest {
  std::vector<std::string> Survivors{};  // written [] when empty
  std::string Killer{};
  std::string MyNickname{};
  std::optional<std::vector<ReviewReq>> Reviews{};
};

// The reply of "POST /reviews".
struct SaveGameReply {
  int64_t GameID = 0;
};

// The body of "POST /players"; its reply is a JSON object from nickname to PlayerInfo.
struct PlayersRequest {
  std::vector<std::string> Nicknames{};
};
using PlayersReply = std::map<std::string, std::optional<PlayerInfo>>;

// One page of saved matches: the reply of "GET /games" and what the page receives.
struct HistoryResponse {
  std::vector<Game> Games{};
  int64_t Total = 0;  // matches saved in all, not just on this page
};

// One occupied lobby slot as the page sees it: the PlayerInfo keys at the top level,
// then "character" and "is_anonymous".
struct FrontendPlayer {
  PlayerInfo Player{};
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

// The reply of the update check. Signature is the release signer's signature, hex, empty
// when the service sends none.
struct UpdateInfo {
  std::string LatestVersion{};
  std::string DownloadUrl{};
  std::string ReleaseNotes{};
  std::string Signature{};
};

}  // namespace quelbo::db

namespace quelbo::json {

template <>
struct Fields<db::Review> {
  using R = db::Review;
  static constexpr auto kList = std::tuple{Field{"id", &R::ID},
                                           Field{"player_id", &R::PlayerID},
                                           Field{"rating", &R::Rating},
                                           Field{"comment", &R::Comment},
                                           Field{"is_my_review", &R::IsMyReview},
                                           Field{"created_at", &R::CreatedAt},
                                           Field{"nickname", &R::Nickname},
                                           Field{"role", &R::Role},
                                           Field{"tags", &R::Tags}};
};

template <>
struct Fields<db::PlayerInfo> {
  using R = db::PlayerInfo;
  static constexpr auto kList =
      std::tuple{Field{"nickname", &R::Nickname}, Field{"avg_rating_killer", &R::AvgRatingKiller},
                 Field{"avg_rating_survivor", &R::AvgRatingSurvivor}, Field{"killer_reviews", &R::KillerReviews},
                 Field{"survivor_reviews", &R::SurvivorReviews}};
};

template <>
struct Fields<db::Game> {
  using R = db::Game;
  static constexpr auto kList = std::tuple{Field{"id", &R::ID},
                                           Field{"played_at", &R::PlayedAt},
                                           Field{"survivor_1", &R::Survivor1},
                                           Field{"survivor_2", &R::Survivor2},
                                           Field{"survivor_3", &R::Survivor3},
                                           Field{"survivor_4", &R::Survivor4},
                                           Field{"killer", &R::Killer},
                                           Field{"my_nickname", &R::MyNickname},
                                           Field{"reviews", &R::Reviews}};
};

template <>
struct Fields<db::ReviewReq> {
  using R = db::ReviewReq;
  static constexpr auto kList =
      std::tuple{Field{"nickname", &R::Nickname}, Field{"rating", &R::Rating}, Field{"comment", &R::Comment},
                 Field{"role", &R::Role}, Field{"tags", &R::Tags}};
};

template <>
struct Fields<db::SaveGameRequest> {
  using R = db::SaveGameRequest;
  static constexpr auto kList = std::tuple{Field{"survivors", &R::Survivors}, Field{"killer", &R::Killer},
                                           Field{"my_nickname", &R::MyNickname}, Field{"reviews", &R::Reviews}};
};

template <>
struct Fields<db::SaveGameReply> {
  static constexpr auto kList = std::tuple{Field{"game_id", &db::SaveGameReply::GameID}};
};

template <>
struct Fields<db::PlayersRequest> {
  static constexpr auto kList = std::tuple{Field{"nicknames", &db::PlayersRequest::Nicknames}};
};

template <>
struct Fields<db::HistoryResponse> {
  using R = db::HistoryResponse;
  static constexpr auto kList = std::tuple{Field{"games", &R::Games}, Field{"total", &R::Total}};
};

template <>
struct Fields<db::PlayerReviewInput> {
  using R = db::PlayerReviewInput;
  static constexpr auto kList = std::tuple{Field{"nickname", &R::Nickname}, Field{"rating", &R::Rating},
                                           Field{"comment", &R::Comment}, Field{"tags", &R::Tags}};
};

template <>
struct Fields<db::UpdateInfo> {
  using R = db::UpdateInfo;
  static constexpr auto kList =
      std::tuple{Field{"latest_version", &R::LatestVersion}, Field{"download_url", &R::DownloadUrl},
                 Field{"release_notes", &R::ReleaseNotes}, Field{"signature", &R::Signature}};
};

// Flattened: the player's keys first, then the slot's own two.
template <>
struct Codec<db::FrontendPlayer> {
  static Value Encode(const db::FrontendPlayer& value);
  static Status Decode(const Value& json, db::FrontendPlayer& out);
};

}  // namespace quelbo::json
