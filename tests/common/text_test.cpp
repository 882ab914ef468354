/*
 * Pins the behaviour of the UTF-8 text helpers: Quote's escaping, trimming of Unicode white space,
 * case mapping and case-insensitive comparison, width folding, accent removal and character
 * classes. Quote, TrimSpace, FoldWidth and WithoutMarks keep invalid bytes as written, while
 * ToUpper replaces them with U+FFFD.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace quelbo::text {
namespace {

TEST(Quote, EscapesLikeTheMessagesExpect) {
  struct Case {
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"NURSE", R"("NURSE")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"Ñandú Ёжик 日本", R"("Ñandú Ёжик 日本")"},
      {"\xff"
       "ok\xc3",
       R"("\xffok\xc3")"},
      {"\u00a0\u200b\u2028", R"("\u00a0\u200b\u2028")"},
      {"\U000e0001", R"("\U000e0001")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Quote(c.input), c.want);
  }
}

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(TrimSpace(" \t\r\n\f\v\u00a0\u3000Nick Name\u2003 \n"), "Nick Name");
  EXPECT_EQ(TrimSpace("\u200bx\u200b"), "\u200bx\u200b");  // zero width space is not white space
  EXPECT_EQ(TrimSpace(" \n "), "");
  // The invalid bytes at both ends are not white space, so trimming stops at them and nothing is
  // removed.
  EXPECT_EQ(TrimSpace("\xff a \xfe"), "\xff a \xfe");
}

TEST(Text, CaseMappingAndFolding) {
  EXPECT_EQ(ToUpper("xx_player-1 ёжик ñ"), "XX_PLAYER-1 ЁЖИК Ñ");
  EXPECT_EQ(ToLower("ANNA BERG ЁЖ"), "anna berg ёж");
  EXPECT_EQ(ToUpper("a\xff"), "A\uFFFD");
  EXPECT_TRUE(EqualFold("Api_URL", "api_url"));
  EXPECT_TRUE(EqualFold("ПРИВЕТ", "привет"));
  EXPECT_FALSE(EqualFold("abc", "abd"));
  // A prefix does not count as equal.
  EXPECT_FALSE(EqualFold("abc", "ab"));
}

TEST(Text, FoldWidthAndWithoutMarks) {
  struct Case {
    std::string in, folded, unmarked;
  };
  // FoldWidth turns full-width letters, digits and punctuation, the ideographic and halfwidth full
  // stops and the ideographic space into ASCII but keeps accents; WithoutMarks drops accents, Ё
  // becoming Е and Ñ becoming N, but keeps widths.
  const Case cases[] = {
      {"Ｍｒ＿Ｂｌｏｂｂｙ！", "Mr_Blobby!", "Ｍｒ＿Ｂｌｏｂｂｙ！"},
      {"Rex。　q｡", "Rex. q.", "Rex。　q｡"},
      {"Crème.Brûlée", "Crème.Brûlée", "Creme.Brulee"},
      {"Ёжик Ñandú", "Ёжик Ñandú", "Ежик Nandu"},
      {"小明１２３", "小明123", "小明１２３"},
      {"ok\xff", "ok\xff", "ok\xff"},  // invalid bytes kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FoldWidth(c.in), c.folded);
    EXPECT_EQ(WithoutMarks(c.in), c.unmarked);
  }
}

TEST(Text, CharacterClasses) {
  EXPECT_TRUE(IsLetter(U'ё'));
  EXPECT_TRUE(IsLetter(U'日'));
  EXPECT_FALSE(IsLetter(U'4'));
  EXPECT_TRUE(IsDecimalDigit(U'4'));
  EXPECT_TRUE(IsDecimalDigit(U'٣'));   // Arabic-Indic three
  EXPECT_FALSE(IsDecimalDigit(U'Ⅻ'));  // a number, but not a decimal digit
  // -1 is not a code point and is not counted as a letter.
  EXPECT_FALSE(IsLetter(-1));
}

}  // namespace
}  // namespace quelbo::text
