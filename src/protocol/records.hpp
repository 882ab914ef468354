// The review protocol: the JSON records that QUELBO and the review service exchange, the
// same on both sides. Each record's fields are listed below in wire order. Reading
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

#include "common/json.hpp"
#include "protocol/datetime.hpp"
#include "protocol/role.hpp"

namespace quelbo::protocol {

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
  ReviewRole Role = ReviewRole::none;
  std::string Tags{};  // tag identifiers joined by ",", may be empty
};

// One player as the service knows it. A default record with only a nickname is the blank
// record of a player the service does not know: averages 0, both lists [].
struct PlayerInfo {
  std::string Nickname{};
  double AvgRatingKiller = 0;    // 0 means no rating yet
  double AvgRatingSurvivor = 0;  // 0 means no rating yet
  std::vector<Review> KillerReviews{};
  std::vector<Review> SurvivorReviews{};
  // Set when the name asked is not a known player's but looks like one (same look-alike
  // key, protocol/lookalike.hpp): Nickname is then that player's name and ReadAs the name
  // asked. Ambiguous when several known players look like it: this is the one with the
  // most reviews, and Candidates names the others, most reviewed first.
  std::string ReadAs{};
  bool Ambiguous = false;
  std::vector<std::string> Candidates{};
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
  ReviewRole Role = ReviewRole::none;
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

// What the asking device knows of a player it played with: in how many of its saved
// matches the player was, when the last one was played, and the device's own newest
// review of the player (none when it never rated them). The reply of "POST /players/met"
// is a JSON object from nickname to this record, null for a player never met.
struct MetBefore {
  int64_t Matches = 0;
  DateTime LastPlayedAt{};
  std::optional<Review> MyLastReview{};
};
using MetBeforeReply = std::map<std::string, std::optional<MetBefore>>;

// One page of a player's reviews in one role: the reply of "GET /players/reviews".
struct ReviewPage {
  std::vector<Review> Reviews{};
  int64_t Total = 0;  // the player's reviews in that role in all
};

// The reply of the update check. Signature is the release signer's Ed25519 signature, hex,
// of the release manifest (protocol/release.hpp) built from LatestVersion and Sha256, the
// download's SHA-256 in hex. A feed of the old form has no Sha256: its signature covered
// the file's bytes alone. Either is empty when the service sends none.
struct UpdateInfo {
  std::string LatestVersion{};
  std::string DownloadUrl{};
  std::string ReleaseNotes{};
  std::string Signature{};
  std::string Sha256{};
};

}  // namespace quelbo::protocol

namespace quelbo::json {

template <>
struct Fields<protocol::Review> {
  using R = protocol::Review;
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
struct Fields<protocol::PlayerInfo> {
  using R = protocol::PlayerInfo;
  static constexpr auto kList = std::tuple{Field{"nickname", &R::Nickname},
                                           Field{"avg_rating_killer", &R::AvgRatingKiller},
                                           Field{"avg_rating_survivor", &R::AvgRatingSurvivor},
                                           Field{"killer_reviews", &R::KillerReviews},
                                           Field{"survivor_reviews", &R::SurvivorReviews},
                                           Field{"read_as", &R::ReadAs},
                                           Field{"ambiguous", &R::Ambiguous},
                                           Field{"candidates", &R::Candidates}};
};

template <>
struct Fields<protocol::Game> {
  using R = protocol::Game;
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
struct Fields<protocol::ReviewReq> {
  using R = protocol::ReviewReq;
  static constexpr auto kList =
      std::tuple{Field{"nickname", &R::Nickname}, Field{"rating", &R::Rating}, Field{"comment", &R::Comment},
                 Field{"role", &R::Role}, Field{"tags", &R::Tags}};
};

template <>
struct Fields<protocol::SaveGameRequest> {
  using R = protocol::SaveGameRequest;
  static constexpr auto kList = std::tuple{Field{"survivors", &R::Survivors}, Field{"killer", &R::Killer},
                                           Field{"my_nickname", &R::MyNickname}, Field{"reviews", &R::Reviews}};
};

template <>
struct Fields<protocol::SaveGameReply> {
  static constexpr auto kList = std::tuple{Field{"game_id", &protocol::SaveGameReply::GameID}};
};

template <>
struct Fields<protocol::ReviewPage> {
  using R = protocol::ReviewPage;
  static constexpr auto kList = std::tuple{Field{"reviews", &R::Reviews}, Field{"total", &R::Total}};
};

template <>
struct Fields<protocol::MetBefore> {
  using R = protocol::MetBefore;
  static constexpr auto kList = std::tuple{Field{"matches", &R::Matches}, Field{"last_played_at", &R::LastPlayedAt},
                                           Field{"my_last_review", &R::MyLastReview}};
};

template <>
struct Fields<protocol::PlayersRequest> {
  static constexpr auto kList = std::tuple{Field{"nicknames", &protocol::PlayersRequest::Nicknames}};
};

template <>
struct Fields<protocol::HistoryResponse> {
  using R = protocol::HistoryResponse;
  static constexpr auto kList = std::tuple{Field{"games", &R::Games}, Field{"total", &R::Total}};
};

template <>
struct Fields<protocol::UpdateInfo> {
  using R = protocol::UpdateInfo;
  static constexpr auto kList = std::tuple{
      Field{"latest_version", &R::LatestVersion}, Field{"download_url", &R::DownloadUrl},
      Field{"release_notes", &R::ReleaseNotes}, Field{"signature", &R::Signature}, Field{"sha256", &R::Sha256}};
};

}  // namespace quelbo::json
