/*
 * Checks that an error keeps its own kind while is() also searches its causes, that FailWrap joins
 * messages with ": " and keeps the inner error as its cause, and that TRY_ASSIGN passes a failure
 * on unchanged.
 */
#include "common/error.hpp"

#include <gtest/gtest.h>

namespace quelbo {
namespace {

Result<int> banned() { return Fail("Hardware ID banned", ErrorKind::banned); }

Result<int> wrapsBan() {
  // On failure the macro returns banned()'s error from wrapsBan, so value + 1 is never reached.
  TRY_ASSIGN(int value, banned());
  return value + 1;
}

Result<int> lookUp() {
  auto result = banned();
  if (!result) return FailWrap("lookup failed", result.error());
  return *result;
}

TEST(Error, KindIsTheErrorsOwnAndIsWalksCauses) {
  Error ban = banned().error();
  EXPECT_EQ(ban.kind(), ErrorKind::banned);
  EXPECT_EQ(ban.message(), "Hardware ID banned");

  Error wrapped = lookUp().error();
  EXPECT_EQ(wrapped.message(), "lookup failed: Hardware ID banned");
  EXPECT_EQ(wrapped.kind(), ErrorKind::generic);
  EXPECT_TRUE(wrapped.is(ErrorKind::banned));
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->kind(), ErrorKind::banned);
}

TEST(Error, TryPassesTheErrorOnUnchanged) {
  Error error = wrapsBan().error();
  EXPECT_EQ(error.kind(), ErrorKind::banned);
  EXPECT_EQ(error.message(), "Hardware ID banned");
}

}  // namespace
}  // namespace quelbo
