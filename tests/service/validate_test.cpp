#include "validate.hpp"

#include <gtest/gtest.h>

namespace quelbo::service {
namespace {

TEST(ValidTags, AcceptsOnlyTheRolesVocabularyJoinedByCommas) {
  struct Case {
    std::string tags;
    std::string role;
    bool want;
  };
  std::vector<Case> cases = {
      {"", "survivor", true},       {"1", "survivor", true},
      {"1,11,5", "survivor", true}, {"12", "survivor", false},
      {"0", "survivor", false},     {"12,16", "killer", true},
      {"11", "killer", false},      {"17", "killer", false},
      {"1,", "survivor", false},    {",1", "survivor", false},
      {"1,,2", "survivor", false},  {"1, 2", "survivor", false},
      {"01", "survivor", false},    {"+1", "survivor", false},
      {"a", "survivor", false},     {"99999999999999999999", "survivor", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.tags + " as " + test.role);
    EXPECT_EQ(ValidTags(test.tags, test.role), test.want);
  }
}

}  // namespace
}  // namespace quelbo::service
