/*
 * Checks how raw OCR text becomes a character and a nickname. cleanText picks the lines out of the
 * whole text, while CleanLines takes the two lines as given. Both print one "[OCR Debug]" line to
 * standard output, which the tests capture. NormalizeResults then trims and upper-cases both
 * fields.
 */
#include "backend/ocr/result.hpp"

#include <gtest/gtest.h>

namespace quelbo::ocr {
namespace {

struct Case {
  std::string raw;
  std::string character;
  std::string nickname;
};

TEST(CleanText, PicksFirstAndLastLinesAndFiltersThem) {
  // A single line becomes the nickname, with "Empty" as the character. The character keeps only
  // letters and spaces: "Ann4 Berg!" gives "Ann Berg", and "Émile" loses its É. The result snaps
  // to a killer when at most one letter in five differs: "Tr4pper!" becomes "Trpper", then
  // "TRAPPER", while "HAT" stays. Nicknames keep letters of any script and the listed ASCII
  // punctuation. They drop symbols, control and zero-width characters, and stray UTF-8 bytes.
  const Case cases[] = {
      {"NURSE\n\nXx_Player-1", "NURSE", "Xx_Player-1"},
      {"Anna Berg 2\nfoo\nNick", "Anna Berg", "Nick"},
      {"Nick", "Empty", "Nick"},
      {"  \r\n\t \n\u00a0", "", ""},
      {"", "", ""},
      {"NURSE\nNick`Name", "NURSE", "NickName"},
      {"NURSE\nÑandú", "NURSE", "Ñandú"},
      {"NURSE\nЁжик Привет", "NURSE", "Ёжик Привет"},
      {"NURSE\nіїgood", "NURSE", "іїgood"},
      {"NURSE\n小明 さくら 김철수 Αθηνά Łukasz ٣", "NURSE", "小明 さくら 김철수 Αθηνά Łukasz ٣"},
      // full-width forms and the ideographic full stop as ASCII, in both lines
      {"ＮＵＲＳＥ\nＭｒ＿Ｂｌｏｂｂｙ。", "NURSE", "Mr_Blobby."},
      // symbols and control characters stay out of nicknames
      {"NURSE\nA\u2122B\u00a9C\x01"
       "D\u200bE",
       "NURSE", "ABCDE"},
      // a character's name one letter in five off a killer's is that killer's
      {"SKULL MERCHAN\nNick", "SKULL MERCHANT", "Nick"},
      {"Deathslinqer\nNick", "DEATHSLINGER", "Nick"},
      {"HAT\nNick", "HAT", "Nick"},
      {"NURSE\n[TAG].name@x {a}<b>=c+d|e~f:g;\"h\"!?#$%^&*(),/\\'", "NURSE",
       "[TAG].name@x {a}<b>=c+d|e~f:g;\"h\"!?#$%^&*(),/\\'"},
      {"Émile Ross\nNick", "mile Ross", "Nick"},
      {"Ann4 Berg!\nN1ck", "Ann Berg", "N1ck"},
      {"Tr4pper!\nN1ck", "TRAPPER", "N1ck"},  // "Trpper", snapped
      {"\xff"
       "HAG\xc3\nNi\xe2\x82"
       "ck\r",
       "HAG", "Nick"},
      {"日本\n日本", "", "日本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ::testing::internal::CaptureStdout();
    // Capturing swallows the debug line each call prints. The captured text is discarded at 537.
    OCRResult result = cleanText(c.raw);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.Character, c.character);
    EXPECT_EQ(result.Nickname, c.nickname);
  }
}

TEST(CleanLines, KeepsAnEmptyNicknameLineEmpty) {
  ::testing::internal::CaptureStdout();
  // The debug line shows the two lines joined by a newline, so an empty nickname leaves a trailing
  // "\n" in the printed raw text.
  const OCRResult result = CleanLines("NURSE", "");
  // Full-width letters and the ideographic full stop fold to ASCII in both lines.
  const OCRResult folded = CleanLines("ＮＵＲＳＥ", "Ｒｅｘ。");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[OCR Debug] Raw: \"NURSE\\n\" | Extracted Char: \"NURSE\", Name: \"\"\n"
            "[OCR Debug] Raw: \"ＮＵＲＳＥ\\nＲｅｘ。\" | Extracted Char: \"NURSE\", Name: \"Rex.\"\n");
  EXPECT_EQ(result.Character, "NURSE");
  EXPECT_EQ(result.Nickname, "");
  EXPECT_EQ(folded.Nickname, "Rex.");
}

TEST(CleanText, PrintsOneDebugLine) {
  ::testing::internal::CaptureStdout();
  // Text of only whitespace counts as empty and prints the short message instead of the extracted
  // fields.
  cleanText(" \n ");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[OCR Debug] Raw text is empty\n");

  ::testing::internal::CaptureStdout();
  // The printed raw text escapes the tab, the newlines and \x01. The control character is dropped
  // from the name, but the Cyrillic letters stay.
  cleanText("NURSE\t\nЁж\x01ik\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[OCR Debug] Raw: \"NURSE\\t\\nЁж\\x01ik\\n\" | Extracted Char: \"NURSE\", Name: \"Ёжik\"\n");
}

TEST(NormalizeResults, TrimsAndUpperCasesBothFields) {
  // Cyrillic upper-cases too ("ёжик" becomes "ЁЖИК"), and an empty pair stays empty.
  std::vector<OCRResult> results = {{" Empty ", "xx_player-1 "}, {"nurse", "ёжик"}, {"", ""}};
  NormalizeResults(results);
  EXPECT_EQ(results[0].Character, "EMPTY");
  EXPECT_EQ(results[0].Nickname, "XX_PLAYER-1");
  EXPECT_EQ(results[1].Character, "NURSE");
  EXPECT_EQ(results[1].Nickname, "ЁЖИК");
  EXPECT_EQ(results[2].Nickname, "");
}

}  // namespace
}  // namespace quelbo::ocr
