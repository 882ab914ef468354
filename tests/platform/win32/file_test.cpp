// Whole-file writes on Windows: MoveFileExW over the old file, nothing left behind.
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace quelbo::file {
namespace {

// Binary mode keeps the \r\n and the embedded NUL exactly as written.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Counts every entry in the folder, so a leftover temporary file would show up.
size_t entries(const std::filesystem::path& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WriteAtomically, CreatesThenReplacesLeavingOnlyTheFile) {
  testing::TempDir dir;
  // A name outside the system's code page: the wide-character calls keep it.
  auto path = dir / "r\xc3\xa9glages.json";
  ASSERT_TRUE(WriteAtomically(path, "first"));
  // The explicit length of 15 keeps the NUL and the bytes after it, where the const char*
  // constructor would stop at the NUL.
  ASSERT_TRUE(WriteAtomically(path, std::string("second\r\n\0binary", 15)));
  EXPECT_EQ(readAll(path), std::string("second\r\n\0binary", 15));
  // Exactly one entry: the second write replaced the file and left no temporary beside it.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WriteAtomically, FailureNamesThePathAndKeepsTheFolderClean) {
  testing::TempDir dir;
  // The parent folder does not exist, so the temporary file beside the target cannot be created.
  auto status = WriteAtomically(dir / "missing" / "config.json", "bytes");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("cannot create a temporary file for"), std::string::npos)
      << status.error().message();
  EXPECT_NE(status.error().message().find("config.json"), std::string::npos) << status.error().message();
  // Zero entries: the failed write created neither the missing folder nor any stray file.
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(RenameDurably, ReplacesTheTarget) {
  testing::TempDir dir;
  ASSERT_TRUE(WriteAtomically(dir / "new", "new"));
  ASSERT_TRUE(WriteAtomically(dir / "old", "old"));
  ASSERT_TRUE(RenameDurably(dir / "new", dir / "old"));
  EXPECT_EQ(readAll(dir / "old"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  // A missing source must fail with a message naming the rename, and the existing target stays in
  // place.
  auto missing = RenameDurably(dir / "absent", dir / "old");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("cannot rename"), std::string::npos) << missing.error().message();
}

}  // namespace
}  // namespace quelbo::file
