// The scale search's choices against a reader whose screen shows at a scale the test sets.
#include "app/scale_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelbo::app {
namespace {

using capture::GameScreen;

// The templates of the `passing` scales pass for the screen, the one of `placed` sits at
// its very place; or every look fails with `failure`. Records each look.
class StagedReader final : public ScreenReader {
 public:
  // Scales whose template ShowingScale reports as showing; the winner is the first scale in the
  // order offered, not the first in this list.
  std::vector<int> passing;
  // What NearestScale answers; nullopt stands for no template sitting at its place.
  std::optional<int> placed;
  // When set, ShowingScale fails with this message before recording anything.
  std::optional<std::string> failure;
  // The scales of each ShowingScale call, in the order offered, so tests can check the order
  // ScaleSearch tries them in.
  std::vector<std::vector<int>> looks;
  int comparisons = 0;

  // These reader calls fail with a fixed message; the tests here work only through ShowingScale
  // and NearestScale.
  Result<capture::ZoneCapture> CaptureZones(const config::Config&) override { return Fail("not here"); }
  Result<std::vector<ocr::OCRResult>> ReadZones(const config::Config&,
                                                const std::vector<capture::RgbaImage>&) override {
    return Fail("not here");
  }
  // Offered {85, 70} with passing {70, 85}, this returns 85, because the offered order decides.
  Result<std::optional<int>> ShowingScale(const config::Config&, GameScreen, std::span<const int> scales) override {
    if (failure) return Fail(*failure);
    looks.emplace_back(scales.begin(), scales.end());
    for (const int scale : scales) {
      if (std::ranges::find(passing, scale) != passing.end()) return scale;
    }
    return std::nullopt;
  }
  Result<std::optional<int>> NearestScale(const config::Config&, GameScreen) override {
    ++comparisons;
    return placed;
  }
  Result<capture::RgbaImage> CaptureGameWindow() override { return Fail("not here"); }
};

// The setting is the scale ScaleSearch offers first, as the tests below check.
config::Config withScale(int64_t scale) {
  config::Config config = config::DefaultConfig();
  config.UxScale = scale;
  return config;
}

// Nothing passes, so each oneMore look offers the setting plus one other scale. The others cycle
// upward, skip the setting, and wrap. NearestScale is never asked, because nothing was found.
TEST(ScaleSearch, TheWatchersLooksTryTheSettingAndOneOtherScaleInTurn) {
  StagedReader reader;
  ScaleSearch search;
  for (int i = 0; i < 7; ++i) {
    auto answer = search.Look(reader, withScale(85), GameScreen::lobby, ScaleSearch::Reach::oneMore);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->showing);
  }
  // The six template scales other than 85 take six looks; the seventh starts again at 70.
  const std::vector<std::vector<int>> want = {{85, 70}, {85, 75}, {85, 80}, {85, 90}, {85, 95}, {85, 100}, {85, 70}};
  EXPECT_EQ(reader.looks, want);
  EXPECT_EQ(reader.comparisons, 0);
}

TEST(ScaleSearch, AFindAtAnotherScaleIsSettledByThePlacesAndRemembered) {
  struct Case {
    const char* name;
    int64_t configured;
    std::vector<int> passing;
    std::optional<int> placed;
    bool showing;
    std::optional<int> newScale;
  };
  // First row: 75 is offered before 80 and passes, yet the answer is 80. The place decides the new
  // scale, not the pass. With nothing passing, the placed 70 gives no new scale.
  const Case cases[] = {
      {"a neighbour passes, the places tell the game's", 100, {75, 80}, 80, true, 80},
      {"the setting is right", 90, {90, 95}, 90, true, std::nullopt},
      {"only text like the template elsewhere", 100, {70}, std::nullopt, false, std::nullopt},
      {"the setting passes, no place confirms: as ever, it counts", 100, {100}, std::nullopt, true, std::nullopt},
      {"a setting between the templates is no place to look", 72, {85}, 85, true, 85},
      {"nothing passes", 100, {}, 70, false, std::nullopt},
  };
  // A fresh reader and search for each case, so no settled scale carries over between rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagedReader reader;
    reader.passing = c.passing;
    reader.placed = c.placed;
    ScaleSearch search;
    auto answer = search.Look(reader, withScale(c.configured), GameScreen::lobby, ScaleSearch::Reach::all);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->showing, c.showing);
    EXPECT_EQ(answer->newScale, c.newScale);
    ASSERT_EQ(reader.looks.size(), 1u);
    EXPECT_EQ(reader.looks[0].size(), 7u) << "every scale, each once";
    // 72 has no template, so the look starts at 70 instead.
    EXPECT_EQ(reader.looks[0][0], c.configured == 72 ? 70 : c.configured) << "the setting first";
  }
}

TEST(ScaleSearch, OnceSettledTheWatcherTriesAnotherScaleEveryEighthLook) {
  StagedReader reader;
  reader.passing = {90};
  reader.placed = 90;
  ScaleSearch search;
  // 90 passes and sits at its place, so the search settles on the setting itself.
  ASSERT_TRUE(search.Look(reader, withScale(90), GameScreen::lobby, ScaleSearch::Reach::oneMore));
  reader.passing.clear();  // the lobby is gone: every look tries the setting
  reader.looks.clear();
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(search.Look(reader, withScale(90), GameScreen::lobby, ScaleSearch::Reach::oneMore));
  // Counts the looks that offered a second scale besides the setting.
  int withAnother = 0;
  for (const auto& look : reader.looks) {
    EXPECT_EQ(look[0], 90);
    withAnother += look.size() == 2;
  }
  // Two of sixteen looks tried another scale: one in eight.
  EXPECT_EQ(withAnother, 2);

  // The game's scale changed to 70: found the next time 70 is tried, and settled anew.
  reader.passing = {70};
  reader.placed = 70;
  std::optional<int> found;
  // Six other scales, each tried once per eight looks, bring 70 round within 48 looks.
  for (int i = 0; i < 8 * 6 && !found; ++i) {
    auto answer = search.Look(reader, withScale(90), GameScreen::lobby, ScaleSearch::Reach::oneMore);
    ASSERT_TRUE(answer);
    found = answer->newScale;
  }
  EXPECT_EQ(found, 70);
}

TEST(ScaleSearch, ASettledScaleIsNotComparedAgain) {
  StagedReader reader;
  reader.passing = {95, 100};
  reader.placed = 95;
  ScaleSearch search;
  // The setting 95 is offered first and passes, so 100 is never needed; placed 95 confirms it.
  auto first = search.Look(reader, withScale(95), GameScreen::result, ScaleSearch::Reach::oneMore);
  ASSERT_TRUE(first && first->showing);
  EXPECT_EQ(reader.comparisons, 1) << "the first find in a run is checked";
  for (int i = 0; i < 3; ++i) {
    auto again = search.Look(reader, withScale(95), GameScreen::result, ScaleSearch::Reach::oneMore);
    ASSERT_TRUE(again && again->showing);
  }
  EXPECT_EQ(reader.comparisons, 1);
}

// The reader's failure comes back as the error, with its message unchanged.
TEST(ScaleSearch, ReaderErrorsPassUnchanged) {
  StagedReader reader;
  reader.failure = "game window not found";
  ScaleSearch search;
  auto answer = search.Look(reader, withScale(100), GameScreen::lobby, ScaleSearch::Reach::all);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "game window not found");
}

}  // namespace
}  // namespace quelbo::app
