/*
 * Table tests for the text helpers: levenshtein distance, the isSimilar rule, and parseHotkey's
 * reading of modifier names and the key.
 */
#include "app/similarity.hpp"

#include <gtest/gtest.h>

#include "app/hotkey_text.hpp"

namespace quelbo::app {
namespace {

// The "ПРИВЕТ"/"привет" row gives 0, so lower-casing reaches Cyrillic letters too.
TEST(Levenshtein, CountsByteEditsOfTheLowerCasedTexts) {
  struct Case {
    std::string_view a, b;
    int want;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"kitten", "sitting", 3},
      {"Saturday", "SUNDAY", 3},
      {"ALICE_99", "alice_9", 1},
      {"ПРИВЕТ", "привет", 0},
      {"ПРИВЕТ", "ПРИВЕД", 2},  // one Cyrillic letter is two bytes
  };
  // Each pair is checked both ways, so both helpers must be symmetric.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(levenshtein(c.a, c.b), c.want);
    EXPECT_EQ(levenshtein(c.b, c.a), c.want);
  }
}

// The rows fit this rule: similar when distance ≤ max(3, longer/2 rounded down), or when one
// contains the other. For example, 9 bytes allow 4, so distance 5 fails.
TEST(IsSimilar, AllowsHalfTheLongerLengthButNeverLessThanThree) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  const Case cases[] = {
      {"ABC", "XYZ", true},               // distance 3
      {"AB", "", true},                   // short texts are always similar
      {"ABCDEFGH", "ABCDXXXX", true},     // distance 4, half of 8
      {"ABCDEFGHI", "ABXXXXXHI", false},  // distance 5, half of 9 is 4
      {"PLAYER", "XXPLAYERXX", true},     // containment
      {"player", "XXPLAYERXX", true},     // containment ignores case
      {"ABC", "XXABCXXXXX", false},       // containment needs more than 3 bytes each
      {"ALICE", "BOBBY_X", false},        // distance 7
      {"J0HN", "JOHN", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(isSimilar(c.a, c.b), c.want);
    EXPECT_EQ(isSimilar(c.b, c.a), c.want);
  }
}

// From the rows: alt is 1, win is 8, and ctrl with shift is 6. The key is the last one-byte part,
// upper-cased, so "x" gives 'X'. Multi-byte parts such as F2 leave the key 0, and unknown words
// add no modifier.
TEST(ParseHotkey, ReadsModifiersAndTheLastOneByteKey) {
  struct Case {
    std::string_view text;
    uint32_t modifiers, key;
  };
  const Case cases[] = {
      {"Alt+N", 1, 'N'},
      {"ctrl + shift + 5", 6, '5'},
      {"Alt+Nift+D", 1, 'D'},
      {"F2", 0, 0},
      {"alt+f2", 1, 0},
      {"Ctrl+Shift+A+B", 6, 'B'},
      {"win+alt+x", 9, 'X'},
      {"ALT++N", 1, 'N'},
      {"Control+N", 0, 'N'},  // only CTRL names the control key
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseHotkey(c.text), (platform::KeyCombination{c.modifiers, c.key}));
  }
}

}  // namespace
}  // namespace quelbo::app
