/*
 * Tests the character helpers: when a nickname counts as just the character's name, the comparison
 * form that keeps only letters and digits, and the fixed order of the killer name table.
 */
#include "backend/ocr/characters.hpp"

#include <gtest/gtest.h>

namespace quelbo::ocr {
namespace {

TEST(Characters, AnonymousWhenTheNicknameIsTheCharactersName) {
  struct Case {
    std::string character;
    std::string nickname;
    bool anonymous;
  };
  // Matching ignores case and punctuation, so "anna-berg" equals "ANNA BERG". Names with no
  // letters or digits ("", "!!-", "...") are never anonymous, even when both sides are equal.
  const Case cases[] = {
      {"NURSE", "Nurse", true}, {"ANNA BERG", "anna-berg", true},
      {"EMPTY", "EMPTY", true}, {"NURSE", "NURSE2", false},
      {"", "", false},          {"!!-", "", false},
      {"...", "...", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character + " / " + c.nickname);
    EXPECT_EQ(IsAnonymousCharacter(c.character, c.nickname), c.anonymous);
  }
}

TEST(Characters, ComparisonFormKeepsLettersAndDigitsOnly) {
  EXPECT_EQ(NormalizeForComparison("  ЁЖИК 42! "), "ёжик42");
  EXPECT_EQ(NormalizeForComparison("Ñandú_(x)"), "ñandúx");
}

// The table is checked by position. There are 44 English names, with "Dark Lord", "Dracula" and
// "Deathslinger" at 6 to 8, and "en" is its only key.
TEST(Characters, KillerTableKeepsItsOrder) {
  const auto& names = KillerNames().at("en");
  ASSERT_EQ(names.size(), 44u);
  EXPECT_EQ(names.front(), "Animatronic");
  EXPECT_EQ(names[6], "Dark Lord");
  EXPECT_EQ(names[7], "Dracula");
  EXPECT_EQ(names[8], "Deathslinger");
  EXPECT_EQ(names.back(), "Xenomorph");
  EXPECT_EQ(KillerNames().size(), 1u);
}

}  // namespace
}  // namespace quelbo::ocr
