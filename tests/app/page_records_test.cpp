/*
 * Checks the JSON form of the page's records. FrontendPlayer encodes the player's fields at the
 * top level next to character and is_anonymous, and decodes back to the same values;
 * PlayerReviewInput reads keys in any letter case, skips unknown keys, and leaves missing fields
 * at zero.
 */
#include "app/page_records.hpp"

#include <gtest/gtest.h>

namespace quelbo::app {
namespace {

TEST(PageRecords, FrontendPlayerIsFlat) {
  FrontendPlayer player{.Player = {.Nickname = "Zed", .AvgRatingSurvivor = 3.5, .ReadAs = "2ED", .Candidates = {"ZeD"}},
                        .Character = "Meg",
                        .IsAnonymous = true};
  const std::string text = R"({"nickname":"Zed","avg_rating_killer":0,"avg_rating_survivor":3.5,"killer_reviews":[],)"
                           R"("survivor_reviews":[],"read_as":"2ED","ambiguous":false,"candidates":["ZeD"],)"
                           R"("character":"Meg","is_anonymous":true})";
  // The whole text is compared, so the order of the fields and the empty review arrays are part of
  // the contract.
  EXPECT_EQ(json::Encode(player), text);
  auto decoded = json::Decode<FrontendPlayer>(text);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(decoded->Player.Nickname, "Zed");
  EXPECT_EQ(decoded->Player.ReadAs, "2ED");
  EXPECT_EQ(decoded->Player.Candidates, std::vector<std::string>{"ZeD"});
  EXPECT_EQ(decoded->Character, "Meg");
  EXPECT_TRUE(decoded->IsAnonymous);
  EXPECT_EQ(json::Encode(std::vector<FrontendPlayer>{}), "[]");
}

TEST(PageRecords, ReviewInputReadsAnyCaseAndIgnoresExtras) {
  auto inputs = json::Decode<std::vector<PlayerReviewInput>>(
      R"([{"Nickname":"A","RATING":3,"comment":"ok","tags":"1,4,9","extra":[1]},{"nickname":"B"}])");
  ASSERT_TRUE(inputs) << inputs.error().message();
  ASSERT_EQ(inputs->size(), 2u);
  EXPECT_EQ((*inputs)[0].Rating, 3);
  EXPECT_EQ((*inputs)[0].Tags, "1,4,9");
  // The second input has only a nickname, so its rating is zero.
  EXPECT_EQ((*inputs)[1].Rating, 0);
}

}  // namespace
}  // namespace quelbo::app
