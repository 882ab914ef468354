/*
 * Tests TempFile by pointing the temporary-folder variable at a folder the test owns, so names,
 * contents and removal can be checked there. TmpDirOverride saves the variable's old value and
 * restores it when destroyed. It is declared after the folder, so it is destroyed first, and it
 * stays active for every Create call the test makes.
 */
#include "platform/tempfile.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "support/temp_dir.hpp"

namespace quelbo::file {
namespace {

// Points the system's temporary folder (TMPDIR; on Windows TMP) at a folder for the life
// of the object.
class TmpDirOverride {
 public:
  explicit TmpDirOverride(const std::filesystem::path& folder) {
    // m_old stays empty when the variable was unset, so the destructor removes the variable
    // instead of setting it to an empty value.
    if (const char* old = getenv(kVariable)) m_old = old;
    set(folder.string().c_str());
  }
  ~TmpDirOverride() { set(m_old ? m_old->c_str() : nullptr); }

 private:
#ifdef _WIN32
  static constexpr const char* kVariable = "TMP";
  // _putenv_s with an empty value removes the variable, so nullptr means removal here, as unsetenv
  // does below.
  static void set(const char* value) { _putenv_s(kVariable, value ? value : ""); }
#else
  static constexpr const char* kVariable = "TMPDIR";
  static void set(const char* value) {
    // The 1 overwrites any existing value.
    if (value)
      setenv(kVariable, value, 1);
    else
      unsetenv(kVariable);
  }
#endif

  std::optional<std::string> m_old;
};

// Binary mode keeps the bytes exactly as stored, so no line-ending translation affects the
// comparison.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(TempFile, NewFilesNamedFromThePatternAndRemovedByTheOwner) {
  testing::TempDir dir;
  TmpDirOverride tmp(dir.path());
  std::set<std::filesystem::path> paths;
  {
    std::vector<TempFile> files;
    // Fifty creations in one folder show that generated names never collide: the set must end up
    // with 50 distinct paths.
    for (int i = 0; i < 50; ++i) {
      auto file = TempFile::Create("quelbo_ocr_", ".png");
      ASSERT_TRUE(file) << file.error().message();
      EXPECT_EQ(file->path().parent_path(), dir.path());
      // The name must be the prefix, one or more digits, then the suffix, for example
      // quelbo_ocr_12345.png.
      EXPECT_TRUE(std::regex_match(file->path().filename().string(), std::regex(R"(quelbo_ocr_\d+\.png)")))
          << file->path();
      EXPECT_TRUE(std::filesystem::exists(file->path()));
      paths.insert(file->path());
      // Moving into the vector keeps each file alive after the loop variable is destroyed at the
      // end of the iteration.
      files.push_back(std::move(*file));
    }
    EXPECT_EQ(paths.size(), 50u);
  }
  // An empty folder shows that every owner removed its file when destroyed.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TempFile, WritesCloseAndMoveKeepOneOwner) {
  testing::TempDir dir;
  TmpDirOverride tmp(dir.path());
  auto file = TempFile::Create("quelbo_test_", ".bin");
  ASSERT_TRUE(file) << file.error().message();
  // The file is 100000 zero bytes ending in 'z', so a write that stopped at a NUL or came up short
  // would fail the comparison.
  std::string bytes(100000, '\0');
  bytes[99999] = 'z';
  ASSERT_TRUE(file->WriteAndClose(bytes));
  EXPECT_EQ(readAll(file->path()), bytes);
  // Once the file is closed, a second WriteAndClose fails.
  EXPECT_FALSE(file->WriteAndClose("again"));

  // The file must survive the move into a new owner.
  TempFile moved = std::move(*file);
  EXPECT_TRUE(std::filesystem::exists(moved.path()));
  moved = std::move(moved);  // self-move keeps the file
  EXPECT_TRUE(std::filesystem::exists(moved.path()));
  auto path = moved.path();
  { TempFile last = std::move(moved); }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempFile, UnusableTemporaryFolderIsAnError) {
  testing::TempDir dir;
  // A plain file where a folder is expected makes the temporary folder unusable.
  std::ofstream(dir / "plain-file") << "not a folder";
  TmpDirOverride tmp(dir / "plain-file");
  auto file = TempFile::Create("quelbo_ocr_", ".png");
  ASSERT_FALSE(file);
  // The message is a fixed prefix followed by the system's description of the failure.
  EXPECT_EQ(file.error().message(), "cannot find the temporary folder: Not a directory");
}

}  // namespace
}  // namespace quelbo::file
