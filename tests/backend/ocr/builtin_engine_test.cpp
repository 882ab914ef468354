// The built-in engine with its real model and runtime on lobby slots drawn like the game
// draws them and prepared like a scan prepares them.
#include <gtest/gtest.h>

#include "backend/capture/prepare.hpp"
#include "backend/ocr/builtin.hpp"
#include "lobbysim/render.hpp"

namespace quelbo::ocr {
namespace {

capture::RgbaImage preparedSlot(const std::string& character, const std::string& nickname, int height = 170) {
  auto slot = lobbysim::RenderSlot({character, nickname}, height * 27 / 17, height);
  return capture::preprocessImage(slot, 40, 0);  // what a scan passes
}

const BuiltinEngine& engine() {
  static auto shared = BuiltinEngine::Shared();
  if (!shared) ADD_FAILURE() << shared.error().message();
  return **shared;
}

TEST(BuiltinEngine, ReadsNamesInEveryScriptItHasAModelFor) {
  struct Slot {
    std::string character, nickname;
    OCRResult want;  // after NormalizeResults
    int height = 170;
  };
  const Slot slots[] = {
      {"NURSE", "no_hope_99", {"NURSE", "NO_HOPE_99"}},
      // PP-OCR writes an underscore at a name's end as "_." at times.
      {"BLIGHT", "Luna_", {"BLIGHT", "LUNA_"}},
      {"JONAS WEBER", "[TTV]Runner", {"JONAS WEBER", "[TTV]RUNNER"}, 128},
      {"HUNTRESS", "天下无敌", {"HUNTRESS", "天下无敌"}},
      {"LENA PARK", "Дмитрий", {"LENA PARK", "ДМИТРИЙ"}},
      // Tesseract reads the underscore as a space; PP-OCR's reading puts it back.
      {"OMAR HALE", "Медведь_77", {"OMAR HALE", "МЕДВЕДЬ_77"}},
      // Scripts PP-OCR lacks go to Tesseract's model of the script, without the spaces it
      // writes between wide characters.
      {"BLIGHT", "さくら", {"BLIGHT", "さくら"}},
      {"WRAITH", "하늘", {"WRAITH", "하늘"}},
      {"ANNA BERG", "김철수", {"ANNA BERG", "김철수"}, 128},
      // Han that PP-OCR reads, then kana that only Tesseract does.
      {"NURSE", "忍者ハットリ", {"NURSE", "忍者ハットリ"}},
      {"NURSE", "Ζευς", {"NURSE", "ΖΕΥΣ"}},
      // Accents PP-OCR drops come back from Tesseract's Latin model.
      {"BLIGHT", "José", {"BLIGHT", "JOSÉ"}},
      {"WRAITH", "Dvořák", {"WRAITH", "DVOŘÁK"}},
      // ... and accents joined to their letter, which stand out of the line's letters.
      {"ANNA BERG", "Åsa_B", {"ANNA BERG", "ÅSA_B"}},
      {"IDA NOVAK", "François", {"IDA NOVAK", "FRANÇOIS"}},
      // Look-alikes the model weighs by their neighbours, settled by the shape of their ink:
      // O is as wide as tall, 0 narrower; 1 has a flag, l is a bare bar.
      {"GHOST FACE", "Head.On", {"GHOST FACE", "HEAD.ON"}},
      {"NURSE", "Survivor123", {"NURSE", "SURVIVOR123"}},
      {"NURSE", "Sir.Loops-A-Lot", {"NURSE", "SIR.LOOPS-A-LOT"}, 85},
      // Strokes the model merged are split again; bare bars cannot be told apart and read
      // as l, which the service's look-alike key matches to I.
      {"WRAITH", "Il1Il1", {"WRAITH", "LL1LL1"}},
      {"GHOST FACE", "BBQ_Chili", {"GHOST FACE", "BBQ_CHILI"}, 85},
      // Letters with a stroke across them, which the model has not.
      {"HUNTRESS", "Søren", {"HUNTRESS", "SØREN"}},
      {"BLIGHT", "Łukasz", {"BLIGHT", "ŁUKASZ"}, 85},
      // ... and no stroke where there is none: the bar of "t".
      {"WRAITH", "Totem.Hunter", {"WRAITH", "TOTEM.HUNTER"}, 85},
      // A nickname of one letter is still a line of its own.
      {"OMAR HALE", "a", {"OMAR HALE", "A"}},
      // Only one line in the zone: the marker takes the character's place.
      {"", "Solo.Queue", {"EMPTY", "SOLO.QUEUE"}},
      // Nothing at all.
      {"", "", {"", ""}},
  };
  std::vector<capture::RgbaImage> images;
  for (const auto& slot : slots) images.push_back(preparedSlot(slot.character, slot.nickname, slot.height));

  auto results = ProcessImagesBuiltin(images, engine());
  ASSERT_TRUE(results) << results.error().message();
  NormalizeResults(*results);
  ASSERT_EQ(results->size(), std::size(slots));
  for (size_t i = 0; i < std::size(slots); ++i) {
    SCOPED_TRACE(slots[i].nickname);
    EXPECT_EQ((*results)[i].Character, slots[i].want.Character);
    EXPECT_EQ((*results)[i].Nickname, slots[i].want.Nickname);
  }
}

TEST(BuiltinEngine, ANicknameItCannotReadLeavesTheCharacterInPlace) {
  // Thai is in no model: the nickname reads as whatever PP-OCR makes of it, the character
  // stays a character.
  auto results = ProcessImagesBuiltin({preparedSlot("NURSE", "สมชาย")}, engine());
  ASSERT_TRUE(results) << results.error().message();
  EXPECT_EQ((*results)[0].Character, "NURSE");
}

}  // namespace
}  // namespace quelbo::ocr
