/*
 * Tests the lobby simulator: how ParseScene fills defaults, lowercases the screen name and words
 * its refusals, and whether rendered slots and scenes line up with what capture and detection use.
 * It compares RenderScene crops with the capture templates pixel for pixel and checks that
 * CutSlots gives each zone's picture and text. It also checks that the interface scales with the
 * game's resolution and that fonts and covers render as asked. The helpers hasLightPixels and
 * inkBox judge ink by the red channel alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "backend/config/config.hpp"
#include "lobbysim/render.hpp"
#include "lobbysim/scene.hpp"

namespace quelbo::lobbysim {
namespace {

TEST(Scene, ParsesAndRejectsWithReasons) {
  // The key "Screen" and value "LOBBY" are accepted, and the screen comes back lowercased; an
  // empty slot object is allowed.
  auto scene = ParseScene(R"({"Screen": "LOBBY", "slots": [{"nickname": "A"}, {}]})");
  ASSERT_TRUE(scene) << scene.error().message();
  EXPECT_EQ(scene->Screen, "lobby");
  EXPECT_EQ(scene->Scale, 100) << "default scale";
  EXPECT_EQ(scene->Font, "DejaVu Sans") << "default font";
  EXPECT_FALSE(scene->Cover);
  ASSERT_EQ(scene->Slots.size(), 2u);
  EXPECT_EQ(scene->Slots[0].nickname, "A");

  // A negative cover x is accepted, since only the cover's sides are range checked.
  auto full = ParseScene(R"({"screen": "result", "font": "Liberation Sans", "resolution_x": 1920,
                             "resolution_y": 1080, "cover": {"x": -5, "y": 10, "width": 300, "height": 200}})");
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(full->Font, "Liberation Sans");
  EXPECT_EQ(full->ResolutionX, 1920);
  ASSERT_TRUE(full->Cover);
  EXPECT_EQ(full->Cover->X, -5);
  EXPECT_EQ(full->Cover->Height, 200);

  struct Case {
    const char* json;
    const char* want;
  };
  // Each message names the offending value and the allowed range. Scale 72 is refused because, as
  // the message says, templates come at 70, 75 and so on up to 100.
  const Case cases[] = {
      {R"({"screen": "menu"})", "unknown screen \"menu\" (lobby, result or empty)"},
      {R"({"screen": "lobby", "scale": 72})", "no templates for scale 72 (70, 75, ..., 100)"},
      {R"({"screen": "lobby", "slots": [{}, {}, {}, {}, {}]})", "5 slots given, the lobby has 4"},
      {R"({"screen": "lobby", "font": "No Such Font Family"})", "font \"No Such Font Family\" is not installed"},
      {R"({"screen": "lobby", "resolution_x": 1920})", "resolution 1920x0: both sides from 1 to 8192"},
      {R"({"screen": "lobby", "resolution_x": 9000, "resolution_y": 5000})",
       "resolution 9000x5000: both sides from 1 to 8192"},
      {R"({"screen": "lobby", "cover": {"x": 0, "y": 0, "width": 0, "height": 10}})",
       "cover 0x10: both sides from 1 to 8192"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto bad = ParseScene(c.json);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), c.want);
  }
  // A wrongly typed field and truncated JSON must also fail, but their wording is not checked.
  EXPECT_FALSE(ParseScene(R"({"screen": "lobby", "scale": "big"})"));
  EXPECT_FALSE(ParseScene("{"));
}

// Looks at rows top up to bottom, excluding bottom, and counts a pixel as light when its red byte
// exceeds 150.
bool hasLightPixels(const capture::RgbaImage& image, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y)[0] > 150) return true;
    }
  }
  return false;
}

TEST(Render, SlotsDrawOnlyTheirLines) {
  // The 169 rows split at 84: the character line draws above and the nickname below.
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
  // The first column (0) and the last column (268) must stay dark on every row.
  for (int y = 0; y < 169; ++y) {
    ASSERT_LE(wide.at(0, y)[0], 20);
    ASSERT_LE(wide.at(268, y)[0], 20);
  }
}

TEST(Render, ScenesPlaceTheTemplatesWhereDetectionLooks) {
  for (int scale : {70, 95, 100}) {
    SCOPED_TRACE(scale);
    Scene scene{.Screen = "lobby", .Scale = scale, .Font = std::string(kDefaultFont)};
    const auto lobby = RenderScene(scene, 2560, 1440);
    const auto pattern = *capture::GetTemplate(scale);
    const auto cut = capture::Crop(lobby, pattern->OffsetX, pattern->OffsetY, pattern->Width, pattern->Height);
    // The crop at the template's offset, turned grey, must equal the template exactly, for both
    // screens.
    EXPECT_EQ(capture::ToGrey(cut).pixels, pattern->Pixels);

    scene.Screen = "result";
    const auto result = RenderScene(scene, 2560, 1440);
    const auto resultPattern = *capture::GetTemplateResult(scale);
    const auto resultCut = capture::Crop(result, resultPattern->OffsetX, resultPattern->OffsetY, resultPattern->Width,
                                         resultPattern->Height);
    EXPECT_EQ(capture::ToGrey(resultCut).pixels, resultPattern->Pixels);
  }
}

TEST(Render, SlotsAreCutWithTheTextAnEngineReadsThere) {
  Scene scene{.Screen = "lobby",
              .Scale = 100,
              .Font = std::string(kDefaultFont),
              .Slots = {{"NURSE", "Alpha_1"}, {"", "Bravo"}}};
  const auto lobby = RenderScene(scene, 1280, 720);
  const auto slots = CutSlots(scene, lobby);
  ASSERT_EQ(slots.size(), 2u);
  // Each text is the character line, a blank line, then the nickname line; an empty character
  // leaves only the newline.
  EXPECT_EQ(slots[0].text, "NURSE\n\nAlpha_1\n");
  EXPECT_EQ(slots[1].text, "\n\nBravo\n");
  const auto zones = config::DefaultConfig().Zones;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const capture::Bounds rect = capture::ZoneRect(zones[i], lobby.width, lobby.height);
    // Slot i must match RenderSlot at the pixel size of default zone i at 1280x720.
    EXPECT_EQ(slots[i].picture.pixels, RenderSlot(scene.Slots[i], rect.width(), rect.height()).pixels) << i;
  }
  scene.Screen = "result";
  EXPECT_TRUE(CutSlots(scene, RenderScene(scene, 1280, 720)).empty());
}

// The rows and columns that hold light pixels: the ink's bounding box.
capture::Bounds inkBox(const capture::RgbaImage& image) {
  // The box starts inverted, with left = width, top = height and right = bottom = 0; an image with
  // no red byte of 100 or more returns it unchanged.
  capture::Bounds box{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y)[0] < 100) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  }
  return box;
}

TEST(Render, TheInterfaceGrowsWithTheGamesResolution) {
  const auto pattern = *capture::GetTemplate(100);
  Scene scene{.Screen = "lobby", .Scale = 100, .Font = std::string(kDefaultFont)};
  const auto reference = inkBox(capture::Crop(RenderScene(scene, 2560, 1440), 2200, 1150, 360, 290));
  // Every figure of the 2560x1440 crop is scaled by 1.5: 2200 becomes 3300, 1150 becomes 1725, 360
  // becomes 540 and 290 becomes 435.
  const auto large = inkBox(capture::Crop(RenderScene(scene, 3840, 2160), 3300, 1725, 540, 435));
  EXPECT_NEAR(large.height(), reference.height() * 1.5, 2) << "the label at 3840 x 2160";
  const auto place = capture::TemplatePlace(*pattern, 3840, 2160);
  // Converts the ink's left edge to full-frame coordinates and expects it within 3 px of where
  // detection places the template, plus 4.5.
  EXPECT_NEAR(3300 + large.left, place.left + 4.5, 3) << "where detection expects it";

  // A game drawn at 1920 x 1080 and stretched to a 2560 x 1440 window looks like one drawn
  // at 2560 x 1440, softer.
  scene.ResolutionX = 1920;
  scene.ResolutionY = 1080;
  const auto stretched = inkBox(capture::Crop(RenderScene(scene, 2560, 1440), 2200, 1150, 360, 290));
  // Stretching softens edges, so top and height are allowed 2 and 3 px of drift from the native
  // render.
  EXPECT_NEAR(stretched.top, reference.top, 2);
  EXPECT_NEAR(stretched.height(), reference.height(), 3);
}

TEST(Render, FontsAndCoversDrawWhatTheSceneSays) {
  const SlotText slot{"DWIGHT FAIRFIELD", "Ghostface_Fan"};
  const auto dejavu = RenderSlot(slot, 269, 169);
  const auto liberation = RenderSlot(slot, 269, 169, "Liberation Sans");
  // Same size but different pixels shows that the font argument takes effect.
  EXPECT_EQ(dejavu.width, liberation.width);
  EXPECT_NE(dejavu.pixels, liberation.pixels);
  EXPECT_TRUE(FontInstalled("DejaVu Sans"));
  EXPECT_FALSE(FontInstalled("No Such Font Family"));

  // The cover is light with dark lines, unlike anything of the game.
  const auto cover = RenderCover(400, 300);
  EXPECT_EQ(cover.width, 400);
  // The top-left corner must be light (red above 200), and some byte must fall below 60 for the
  // dark lines.
  EXPECT_GT(cover.at(0, 0)[0], 200);
  EXPECT_LT(*std::min_element(cover.pixels.begin(), cover.pixels.end()), 60);
}

}  // namespace
}  // namespace quelbo::lobbysim
