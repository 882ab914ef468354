/*
 * Table-driven tests for three validators. ValidTags checks comma-joined tag numbers against a
 * per-role vocabulary, and HasControlCharacter scans text for control characters outside an
 * allowed set. ValidateSaveGame applies such checks to a save request and reports the first bad
 * field as a prefixed message. Each row runs under SCOPED_TRACE so a failure names its input.
 */
#include "validate.hpp"

#include <gtest/gtest.h>

namespace quelbo::service {
namespace {

// The rows show that an empty string is valid, that survivor takes 1, 5 and 11 but not 0 or 12,
// and that killer takes 12 and 16 but not 11 or 17. Empty items, spaces, leading zeros, signs,
// letters, overflowing numbers and repeated tags are all refused.
TEST(ValidTags, AcceptsOnlyTheRolesVocabularyJoinedByCommas) {
  struct Case {
    std::string tags;
    std::string role;
    bool want;
  };
  std::vector<Case> cases = {
      {"", "survivor", true},        {"1", "survivor", true},
      {"1,11,5", "survivor", true},  {"12", "survivor", false},
      {"0", "survivor", false},      {"12,16", "killer", true},
      {"11", "killer", false},       {"17", "killer", false},
      {"1,", "survivor", false},     {",1", "survivor", false},
      {"1,,2", "survivor", false},   {"1, 2", "survivor", false},
      {"01", "survivor", false},     {"+1", "survivor", false},
      {"a", "survivor", false},      {"99999999999999999999", "survivor", false},
      {"1,1", "survivor", false},    {"3,1,3", "survivor", false},
      {"16,12,16", "killer", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.tags + " as " + test.role);
    EXPECT_EQ(ValidTags(test.tags, test.role), test.want);
  }
}

// Non-ASCII text passes. A character listed in `allowed` is skipped, but "\r" still fails when
// only "\n\t" are allowed.
TEST(HasControlCharacter, FindsC0DeleteAndC1ButNotOrdinaryTextOrTheAllowed) {
  struct Case {
    std::string text;
    std::string allowed;
    bool want;
  };
  std::vector<Case> cases = {
      {"Zed", "", false},
      {"Zoë ∑ 🎮", "", false},
      {std::string("Z\0d", 3), "", true},
      {"tab\there", "", true},
      {"line\nbreak", "", true},
      {"line\nbreak\tand tab", "\n\t", false},
      {"carriage\r", "\n\t", true},
      {"\x1b[31mred", "", true},
      {"del\x7f", "", true},
      {"c1 \xc2\x85 next line", "", true},
      {"c1 \xc2\x9f", "", true},
      {"latin \xc2\xa0 nbsp", "", false},
      {"\xc2", "", false},  // a cut sequence is no control character
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(HasControlCharacter(test.text, test.allowed), test.want);
  }
}

TEST(ValidateSaveGame, RefusesControlCharactersInNicknamesAndCommentsButKeepsLineBreaks) {
  // Builds a request whose single review targets its one survivor with rating 4, so each row can
  // vary exactly one field.
  auto game = [](std::string survivor, std::string killer, std::string mine, std::string comment) {
    protocol::SaveGameRequest request{.Survivors = {survivor}, .Killer = killer, .MyNickname = mine};
    request.Reviews = std::vector<protocol::ReviewReq>{
        {.Nickname = survivor, .Rating = 4, .Comment = std::move(comment), .Role = protocol::ReviewRole::survivor}};
    return request;
  };
  struct Case {
    std::string name;
    protocol::SaveGameRequest game;
    std::string want;  // empty: valid
  };
  // The messages show 1-based indices ("survivor 1", "review 1"), a 64-byte nickname limit (65
  // fails), and comments that keep "\n" and "\t" but refuse "\r".
  std::vector<Case> cases = {
      {"clean", game("Zed", "Kil", "Me", "good\n\tgame"), ""},
      {"survivor", game("Z\x1b[2Jed", "Kil", "Me", ""), "survivor 1: nickname contains a control character"},
      {"killer", game("Zed", "Ki\nl", "Me", ""), "killer: nickname contains a control character"},
      {"own nickname", game("Zed", "Kil", "M\ae", ""), "my_nickname: nickname contains a control character"},
      {"long own nickname", game("Zed", "Kil", std::string(65, 'm'), ""),
       "my_nickname: nickname is longer than 64 bytes"},
      {"comment", game("Zed", "Kil", "Me", "bad\x1b[0m"), "review 1: comment contains a control character"},
      {"comment with a return", game("Zed", "Kil", "Me", "a\r\nb"), "review 1: comment contains a control character"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto status = ValidateSaveGame(test.game);
    // On an unexpected failure, the error message is streamed to make the cause visible.
    if (test.want.empty()) {
      EXPECT_TRUE(status) << status.error().message();
    } else {
      // ASSERT stops the row before error() is read from a success.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), test.want);
    }
  }
}

}  // namespace
}  // namespace quelbo::service
