/*
 * Checks that ExecutablePath gives the absolute path of the running test program, and that this
 * path is an existing regular file.
 */
#include "platform/paths.hpp"

#include <gtest/gtest.h>

namespace quelbo::platform {
namespace {

TEST(ExecutablePath, IsThisTestProgram) {
  auto path = ExecutablePath();
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "platform_file_test.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

}  // namespace
}  // namespace quelbo::platform
