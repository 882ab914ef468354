/*
 * Checks that LookalikeKey folds names that read alike on screen into one lower-case key while
 * names that really differ keep different keys. The pairs cover digits drawn like letters, letter
 * pairs such as rn and vv, accents, fullwidth forms, Cyrillic and Greek letters shaped like Latin
 * ones, separators and case.
 */
#include "protocol/lookalike.hpp"

#include <gtest/gtest.h>

namespace quelbo::protocol {
namespace {

TEST(LookalikeKey, NamesDrawnAlikeShareAKey) {
  struct Case {
    std::string a, b;
  };
  const Case alike[] = {
      {"C0ldBl00d", "COLDBLOOD"},
      {"l1ttle_I", "|1TTLE_!"},
      {"S5nake5", "55NAKES"},
      {"B8B8", "bBbB"},
      {"rnodern", "MODERN"},
      {"xX_l0l_Xx", "XX_101_XX"},
      {"Fast_Vault", "FAST VAULT"},
      {"José", "JOSE"},
      {"Crème.Brûlée", "CREME.BRULEE"},
      {"Ｂｉｇ。Ｍｅｇ", "big.meg"},
      {"Вора", "BOPA"},
      {"ΑΒΕΚΗΟΡΤΧ", "ABEKHOPTX"},
      {"vvolf", "WOLF"},
      {"Dr,Who", "Dr.Who"},
      {"ΣΊΣΥΦΟΣ", "σίσυφος"},
  };
  for (const Case& c : alike) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(LookalikeKey(c.a), LookalikeKey(c.b));
  }
  // A changed digit, a missing letter, a dash against an underscore and different CJK characters
  // must all stay apart, and a Cyrillic name does not meet its Latin spelling when the letters are
  // drawn differently.
  const Case apart[] = {
      {"Ghostly42", "Ghostly43"}, {"Bo", "Bob"},    {"Nurse", "Nurses"}, {"a-b", "a_b"},
      {"小明", "小月"},           {"Иван", "Ivan"},
  };
  for (const Case& c : apart) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_NE(LookalikeKey(c.a), LookalikeKey(c.b));
  }
}

TEST(LookalikeKey, IsStableAndLowerCase) {
  EXPECT_EQ(LookalikeKey("C0LDBL00D"), "coldblood");
  EXPECT_EQ(LookalikeKey(""), "");
  // Passing a key through again leaves it unchanged, so keys can be compared whether or not they
  // were already folded.
  EXPECT_EQ(LookalikeKey(LookalikeKey("Il1|rn")), LookalikeKey("Il1|rn"));
  EXPECT_EQ(LookalikeKey("a\xff"), "a\xef\xbf\xbd");  // an invalid byte becomes U+FFFD
}

}  // namespace
}  // namespace quelbo::protocol
