// The real Tesseract program on lobby slots drawn like the game draws them and prepared
// like a scan prepares them.
#include <gtest/gtest.h>

#include "backend/capture/prepare.hpp"
#include "backend/ocr/engine_support.hpp"
#include "backend/ocr/tesseract.hpp"
#include "lobbysim/render.hpp"

namespace quelbo::ocr {
namespace {

using testing::PrivateTmpDir;

// A default lobby zone at 2560 x 1440 is about this size.
constexpr int kSlotWidth = 270;
constexpr int kSlotHeight = 170;

capture::RgbaImage preparedSlot(const std::string& character, const std::string& nickname) {
  auto slot = lobbysim::RenderSlot({character, nickname}, kSlotWidth, kSlotHeight);
  return capture::preprocessImage(slot, 40, 0);  // what a scan passes
}

TEST(TesseractEngine, ReadsCharacterAndNicknameOfEveryZone) {
  struct Slot {
    std::string character, nickname;
    OCRResult want;  // after NormalizeResults
  };
  const Slot slots[] = {
      {"NURSE", "no_hope_99", {"NURSE", "NO_HOPE_99"}},
      {"JONAS WEBER", "Ghostly42", {"JONAS WEBER", "GHOSTLY42"}},
      {"LENA PARK", "[TTV]Hook-Me", {"LENA PARK", "[TTV]HOOK-ME"}},
      // A nickname of one letter, alone on its line, is still a line of its own.
      {"OMAR HALE", "a", {"OMAR HALE", "A"}},
      // Only one line in the zone: the marker takes the character's place.
      {"", "Solo.Queue", {"EMPTY", "SOLO.QUEUE"}},
  };
  std::vector<capture::RgbaImage> images;
  for (const auto& slot : slots) images.push_back(preparedSlot(slot.character, slot.nickname));

  PrivateTmpDir tmp;
  auto results = ProcessImages(images, "tesseract");
  ASSERT_TRUE(results) << results.error().message();
  NormalizeResults(*results);
  ASSERT_EQ(results->size(), std::size(slots));
  for (size_t i = 0; i < std::size(slots); ++i) {
    SCOPED_TRACE(slots[i].nickname);
    EXPECT_EQ((*results)[i].Character, slots[i].want.Character);
    EXPECT_EQ((*results)[i].Nickname, slots[i].want.Nickname);
  }
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(TesseractEngine, BlankZoneReadsAsNothing) {
  PrivateTmpDir tmp;
  auto results = ProcessImages({preparedSlot("", "")}, "tesseract");
  ASSERT_TRUE(results) << results.error().message();
  EXPECT_EQ((*results)[0].Character, "");
  EXPECT_EQ((*results)[0].Nickname, "");
}

}  // namespace
}  // namespace quelbo::ocr
