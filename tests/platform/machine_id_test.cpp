/*
 * Tests MachineIdFrom against files written to a fresh directory for each test, and MachineId
 * against this machine. MachineIdFrom takes the first usable file from its candidate list. The
 * directory name joins gtest's random seed and the test name, and the directory is kept when a
 * test fails so its files can be inspected.
 */
#include "platform/machine_id.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quelbo::platform {
namespace {

class MachineIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("quelbo-machine-id-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(m_dir);
  }
  std::filesystem::path write(const std::string& name, const std::string& content) {
    // Binary mode keeps the bytes exactly, including "\r\n".
    std::ofstream(m_dir / name, std::ios::binary) << content;
    return m_dir / name;
  }
  std::filesystem::path m_dir;
};

TEST_F(MachineIdTest, KeepsTheTextButItsTrailingLineBreak) {
  struct Case {
    std::string content;
    std::string want;
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
      {"ABCdef", "ABCdef"},
      {" spaced id \r\n", " spaced id "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::filesystem::path files[] = {write("id", c.content)};
    EXPECT_EQ(MachineIdFrom(files).value_or("<error>"), c.want);
  }
}

TEST_F(MachineIdTest, FallsBackPastMissingOrEmptyFiles) {
  // A missing file and a file holding only "\n" are skipped in turn, so the third file gives
  // "fallback".
  std::filesystem::path files[] = {m_dir / "missing", write("empty", "\n"), write("dbus", "fallback\n")};
  EXPECT_EQ(MachineIdFrom(files).value_or("<error>"), "fallback");

  std::filesystem::path none[] = {m_dir / "missing", m_dir / "empty"};
  auto id = MachineIdFrom(none);
  ASSERT_FALSE(id);
  // When no file is usable, the error lists each path with its reason, in order, joined by "; ".
  EXPECT_EQ(id.error().message(), "no machine id (" + (m_dir / "missing").string() + ": No such file or directory; " +
                                      (m_dir / "empty").string() + ": empty)");
}

TEST(MachineId, ThisMachineHasOne) {
  auto id = MachineId();
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_FALSE(id->empty());
  EXPECT_FALSE(id->ends_with('\n'));
}

}  // namespace
}  // namespace quelbo::platform
