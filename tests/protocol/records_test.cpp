/*
 * Checks the JSON mapping of the protocol records: decoding reads the service's field names and
 * reports the path of the first bad field, and encoding writes every field in a fixed wire order
 * with defaults for absent values. Several tests require Encode(Decode(text)) to reproduce the
 * text byte for byte, so field order, number form and date-time form all count. kReviewJson is
 * shared by the review test and the history test.
 */
#include "protocol/records.hpp"

#include <gtest/gtest.h>

namespace quelbo::protocol {
namespace {

// Fields are listed in the order Encode writes them, and the one-digit fraction with a +02:00
// offset is a form the formatter keeps as written, which lets the round trip compare text exactly.
const char kReviewJson[] =
    R"({"id":7,"player_id":3,"rating":4,"comment":"gg","is_my_review":true,)"
    R"("created_at":"2026-03-01T18:05:09.5+02:00","nickname":"Zed","role":"survivor","tags":"1,4"})";

TEST(Records, ReviewRoundTripsInWireOrder) {
  auto review = json::Decode<Review>(kReviewJson);
  ASSERT_TRUE(review) << review.error().message();
  EXPECT_EQ(review->Rating, 4);
  EXPECT_TRUE(review->IsMyReview);
  // The ".5" seconds is read as 500,000,000 nanoseconds.
  EXPECT_EQ(review->CreatedAt.nanos, 500'000'000);
  EXPECT_EQ(json::Encode(*review), kReviewJson);
}

// Only the two exact names are roles; other text reads as none, which the service then
// refuses with its own message, and writes back as "".
TEST(Records, RoleIsOneOfTwoExactNamesOrNone) {
  struct Case {
    std::string json;
    ReviewRole want;
    std::string written;
  };
  // The written role is looked for as a substring because the rest of the ReviewReq encodes with
  // its defaults; matching is case-sensitive, so "Killer" and "medic" both read as none and write
  // back as "".
  const Case cases[] = {
      {R"({"role":"killer"})", ReviewRole::killer, R"("role":"killer")"},
      {R"({"role":"survivor"})", ReviewRole::survivor, R"("role":"survivor")"},
      {R"({"role":""})", ReviewRole::none, R"("role":"")"},
      {R"({"role":null})", ReviewRole::none, R"("role":"")"},
      {R"({})", ReviewRole::none, R"("role":"")"},
      {R"({"role":"medic"})", ReviewRole::none, R"("role":"")"},
      {R"({"role":"Killer"})", ReviewRole::none, R"("role":"")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto review = json::Decode<ReviewReq>(c.json);
    ASSERT_TRUE(review) << review.error().message();
    EXPECT_EQ(review->Role, c.want);
    EXPECT_NE(json::Encode(*review).find(c.written), std::string::npos) << json::Encode(*review);
  }
  // Only string values fall back to none; a number in role fails the decode with the field name in
  // the message.
  auto wrongType = json::Decode<Review>(R"({"role":1})");
  ASSERT_FALSE(wrongType);
  EXPECT_EQ(wrongType.error().message(), "role: expected a string, got number");
}

TEST(Records, MissingDateTimeIsTheZeroDateTime) {
  // A null created_at leaves the zero date-time, which is written as year one rather than null.
  auto review = json::Decode<Review>(R"({"ID":1,"created_at":null})");
  ASSERT_TRUE(review) << review.error().message();
  EXPECT_TRUE(review->CreatedAt.IsZero());
  EXPECT_NE(json::Encode(*review).find(R"("created_at":"0001-01-01T00:00:00Z")"), std::string::npos);
}

TEST(Records, WrongTypesFailTheWholeRecord) {
  struct Case {
    std::string input;
    std::string want;
  };
  // Messages start with the field path, list indices in brackets, and one bad element fails the
  // whole PlayerInfo; a date-time that is not a string gets a different message from a string that
  // is not a date-time.
  const Case cases[] = {
      {R"({"nickname":"A","killer_reviews":[{"rating":4.5}]})",
       "killer_reviews[0].rating: expected an integer, got a fraction"},
      {R"({"nickname":"A","survivor_reviews":[{"created_at":"yesterday"}]})",
       R"(survivor_reviews[0].created_at: expected an RFC 3339 date-time, got "yesterday")"},
      {R"({"nickname":"A","survivor_reviews":[{"created_at":5}]})",
       "survivor_reviews[0].created_at: expected an RFC 3339 date-time string, got number"},
      {R"({"nickname":"A","avg_rating_killer":"4"})", "avg_rating_killer: expected a number, got string"},
      {R"([])", "expected an object, got array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto player = json::Decode<PlayerInfo>(c.input);
    ASSERT_FALSE(player);
    EXPECT_EQ(player.error().message(), c.want);
  }
}

// Whole-number doubles are written without a decimal point (0, 4) and 4.5 stays 4.5; empty lists
// and strings are still written, never left out.
TEST(Records, BlankPlayerWritesEmptyListsAndShortestFloats) {
  EXPECT_EQ(
      json::Encode(PlayerInfo{.Nickname = "Zed"}),
      R"({"nickname":"Zed","avg_rating_killer":0,"avg_rating_survivor":0,"killer_reviews":[],"survivor_reviews":[],)"
      R"("read_as":"","ambiguous":false,"candidates":[]})");
  EXPECT_EQ(
      json::Encode(PlayerInfo{.Nickname = "A", .AvgRatingKiller = 4, .AvgRatingSurvivor = 4.5}),
      R"({"nickname":"A","avg_rating_killer":4,"avg_rating_survivor":4.5,"killer_reviews":[],"survivor_reviews":[],)"
      R"("read_as":"","ambiguous":false,"candidates":[]})");
}

// An absent Reviews optional is written as null while an empty Survivors vector is written as [],
// and the quote inside the comment is escaped.
TEST(Records, SaveGameRequestWritesNullReviewsAndEmptySurvivors) {
  EXPECT_EQ(json::Encode(SaveGameRequest{.Killer = "K", .MyNickname = "Me"}),
            R"({"survivors":[],"killer":"K","my_nickname":"Me","reviews":null})");
  SaveGameRequest request{.Survivors = {"A", "B"},
                          .Killer = "K",
                          .MyNickname = "Me",
                          .Reviews = std::vector<ReviewReq>{{"A", 5, "nice \"run\"", ReviewRole::survivor, "1,2"}}};
  EXPECT_EQ(json::Encode(request),
            R"({"survivors":["A","B"],"killer":"K","my_nickname":"Me","reviews":)"
            R"([{"nickname":"A","rating":5,"comment":"nice \"run\"","role":"survivor","tags":"1,2"}]})");
  EXPECT_EQ(json::Encode(PlayersRequest{{"A", "B"}}), R"({"nicknames":["A","B"]})");
}

TEST(Records, GameAndHistoryRoundTrip) {
  // survivor_2 is an empty string that must come back as one, and the nested review reuses
  // kReviewJson so its exact text is also round-tripped inside a list.
  const std::string text = R"({"games":[{"id":9,"played_at":"2026-03-01T18:05:09Z","survivor_1":"A","survivor_2":"",)"
                           R"("survivor_3":"C","survivor_4":"D","killer":"K","my_nickname":"Me","reviews":[)" +
                           std::string(kReviewJson) + R"(]}],"total":11})";
  auto history = json::Decode<HistoryResponse>(text);
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->Games.size(), 1u);
  EXPECT_EQ(history->Games[0].Survivor3, "C");
  EXPECT_EQ(history->Total, 11);
  EXPECT_EQ(json::Encode(*history), text);
  // A default HistoryResponse writes an empty games list and a total of 0.
  EXPECT_EQ(json::Encode(HistoryResponse{}), R"({"games":[],"total":0})");
}

TEST(Records, UpdateRecordReadsAnyCaseAndIgnoresExtras) {
  // Keys match in any case and unknown keys are skipped, even notes holding a number; Encode then
  // writes the lower-case names and empty strings for the fields that were absent.
  auto update = json::Decode<UpdateInfo>(R"({"latest_version":"1.0.27","Download_URL":"https://x/q","notes":1})");
  ASSERT_TRUE(update) << update.error().message();
  EXPECT_EQ(update->DownloadUrl, "https://x/q");
  EXPECT_EQ(
      json::Encode(*update),
      R"({"latest_version":"1.0.27","download_url":"https://x/q","release_notes":"","signature":"","sha256":""})");
}

TEST(Records, PlayersReplyKeepsKeysAsSentAndNullAsAbsentRecord) {
  // PlayersReply is keyed by the exact text sent, so "Zed" and "zed" are separate entries, and a
  // null value is an empty optional rather than a default record.
  auto reply = json::Decode<PlayersReply>(R"({"Zed":null,"zed":{"nickname":"zed","avg_rating_killer":2}})");
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_FALSE(reply->at("Zed").has_value());
  ASSERT_TRUE(reply->at("zed").has_value());
  EXPECT_EQ(reply->at("zed")->AvgRatingKiller, 2);
  EXPECT_EQ(json::Encode(SaveGameReply{42}), R"({"game_id":42})");
}

}  // namespace
}  // namespace quelbo::protocol
