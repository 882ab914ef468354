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
  const Case cases[] = {
      {"NURSE\n\nXx_Player-1", "NURSE", "Xx_Player-1"},
      {"Anna Berg 2\nfoo\nNick", "Anna Berg", "Nick"},
      {"Nick", "Empty", "Nick"},
      {"  \r\n\t \n\u00a0", "", ""},
      {"", "", ""},
      {"NURSE\nNick`Name", "NURSE", "NickName"},
      {"NURSE\nÑandú", "NURSE", "and"},
      {"NURSE\nЁжик Привет", "NURSE", "Ёжик Привет"},
      {"NURSE\nіїgood", "NURSE", "good"},
      {"NURSE\n[TAG].name@x {a}<b>=c+d|e~f:g;\"h\"!?#$%^&*(),/\\'", "NURSE",
       "[TAG].name@x {a}<b>=c+d|e~f:g;\"h\"!?#$%^&*(),/\\'"},
      {"Émile Ross\nNick", "mile Ross", "Nick"},
      {"Tr4pper!\nN1ck", "Trpper", "N1ck"},
      {"\xff"
       "HAG\xc3\nNi\xe2\x82"
       "ck\r",
       "HAG", "Nick"},
      {"日本\n日本", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ::testing::internal::CaptureStdout();
    OCRResult result = cleanText(c.raw);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.Character, c.character);
    EXPECT_EQ(result.Nickname, c.nickname);
  }
}

TEST(CleanText, PrintsOneDebugLine) {
  ::testing::internal::CaptureStdout();
  cleanText(" \n ");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[OCR Debug] Raw text is empty\n");

  ::testing::internal::CaptureStdout();
  cleanText("NURSE\t\nЁж\x01ik\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[OCR Debug] Raw: \"NURSE\\t\\nЁж\\x01ik\\n\" | Extracted Char: \"NURSE\", Name: \"Ёжik\"\n");
}

TEST(NormalizeResults, TrimsAndUpperCasesBothFields) {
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
