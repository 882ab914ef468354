#include <gtest/gtest.h>

#include <algorithm>

#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "lobbysim/render.hpp"
#include "lobbysim/scene.hpp"

namespace quelbo::lobbysim {
namespace {

TEST(Scene, ParsesAndRejectsWithReasons) {
  auto scene = ParseScene(R"({"Screen": "LOBBY", "slots": [{"nickname": "A"}, {}]})");
  ASSERT_TRUE(scene) << scene.error().message();
  EXPECT_EQ(scene->Screen, "lobby");
  EXPECT_EQ(scene->Scale, 100) << "default scale";
  ASSERT_EQ(scene->Slots.size(), 2u);
  EXPECT_EQ(scene->Slots[0].nickname, "A");

  struct Case {
    const char* json;
    const char* want;
  };
  const Case cases[] = {
      {R"({"screen": "menu"})", "unknown screen \"menu\" (lobby, result or empty)"},
      {R"({"screen": "lobby", "scale": 72})", "no templates for scale 72 (70, 75, ..., 100)"},
      {R"({"screen": "lobby", "slots": [{}, {}, {}, {}, {}]})", "5 slots given, the lobby has 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto bad = ParseScene(c.json);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), c.want);
  }
  EXPECT_FALSE(ParseScene(R"({"screen": "lobby", "scale": "big"})"));
  EXPECT_FALSE(ParseScene("{"));
}

bool hasLightPixels(const capture::RgbaImage& image, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y)[0] > 150) return true;
    }
  }
  return false;
}

TEST(Render, SlotsDrawOnlyTheirLines) {
  const auto both = RenderSlot({"DWIGHT FAIRFIELD", "Someone"}, 269, 169);
  EXPECT_EQ(both.width, 269);
  EXPECT_TRUE(hasLightPixels(both, 0, 84));
  EXPECT_TRUE(hasLightPixels(both, 84, 169));
  const auto nickname = RenderSlot({"", "Someone"}, 269, 169);
  EXPECT_FALSE(hasLightPixels(nickname, 0, 84));
  EXPECT_TRUE(hasLightPixels(nickname, 84, 169));
  const auto empty = RenderSlot({}, 269, 169);
  EXPECT_FALSE(hasLightPixels(empty, 0, 169));
  // A nickname too long for the slot is drawn smaller, not cut off at the edges.
  const auto wide = RenderSlot({"", "An_Extremely_Long_Nickname_Indeed"}, 269, 169);
  for (int y = 0; y < 169; ++y) {
    ASSERT_LE(wide.at(0, y)[0], 20);
    ASSERT_LE(wide.at(268, y)[0], 20);
  }
}

TEST(Render, ScenesPlaceTheTemplatesWhereDetectionLooks) {
  for (int scale : {70, 95, 100}) {
    SCOPED_TRACE(scale);
    Scene scene{"lobby", scale, 0, 0, {}};
    const auto lobby = RenderScene(scene, 2560, 1440);
    const auto pattern = *capture::GetTemplate(scale);
    const auto cut = capture::Crop(lobby, pattern->OffsetX, pattern->OffsetY, pattern->Width, pattern->Height);
    EXPECT_EQ(capture::ToGrey(cut).pixels, pattern->Pixels);

    scene.Screen = "result";
    const auto result = RenderScene(scene, 2560, 1440);
    const auto resultPattern = *capture::GetTemplateResult(scale);
    const auto resultCut = capture::Crop(result, resultPattern->OffsetX, resultPattern->OffsetY, resultPattern->Width,
                                         resultPattern->Height);
    EXPECT_EQ(capture::ToGrey(resultCut).pixels, resultPattern->Pixels);
  }
}

}  // namespace
}  // namespace quelbo::lobbysim
