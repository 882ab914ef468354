// The Tesseract runner on Windows against a stand-in tesseract.exe that checks how it is
// started (tests/backend/ocr/fake_tesseract.cpp), at the settings file's default path.
#include <gtest/gtest.h>
#include <windows.h>

#include "backend/ocr/tesseract.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::ocr {
namespace {

// The temporary folder (TMP) and the current folder moved to a test folder for the life
// of the object.
class PrivateFolders {
 public:
  PrivateFolders() : m_old(std::filesystem::current_path()) {
    _putenv_s("TMP", (m_dir.path() / "tmp").string().c_str());
    std::filesystem::create_directory(m_dir.path() / "tmp");
    std::filesystem::current_path(m_dir.path());
  }
  ~PrivateFolders() {
    std::filesystem::current_path(m_old);
    _putenv_s("TMP", "");
  }
  const std::filesystem::path& path() const { return m_dir.path(); }
  bool temporaryFolderEmpty() const { return std::filesystem::is_empty(m_dir.path() / "tmp"); }

 private:
  quelbo::testing::TempDir m_dir;
  std::filesystem::path m_old;
};

std::vector<capture::RgbaImage> picturesOfWidths(std::initializer_list<int> widths) {
  std::vector<capture::RgbaImage> images;
  for (int width : widths) images.emplace_back(width, 8);
  return images;
}

TEST(Tesseract, RunsTheEngineInstalledAtTheDefaultPathHidden) {
  PrivateFolders folders;
  // "tesseract\tesseract.exe", relative to the current folder.
  std::filesystem::create_directory(folders.path() / "tesseract");
  std::filesystem::copy_file(FAKE_TESSERACT, folders.path() / "tesseract" / "tesseract.exe");
  auto results = ProcessImages(picturesOfWidths({10, 11, 12, 13}), platform::kDefaultTesseractPath);
  ASSERT_TRUE(results) << results.error().message();
  ASSERT_EQ(results->size(), 4u);
  for (const auto& result : *results) {
    EXPECT_EQ(result.Character, "NURSE");
    EXPECT_EQ(result.Nickname, "Xx_Player-1");
  }
  EXPECT_TRUE(folders.temporaryFolderEmpty());
}

TEST(Tesseract, AMissingEngineIsNamed) {
  PrivateFolders folders;
  auto results = ProcessImages(picturesOfWidths({10}), platform::kDefaultTesseractPath);
  ASSERT_FALSE(results);
  EXPECT_TRUE(results.error().message().starts_with(R"(tesseract failed: cannot start "tesseract\\tesseract.exe": )"))
      << results.error().message();
  EXPECT_TRUE(folders.temporaryFolderEmpty());
}

}  // namespace
}  // namespace quelbo::ocr
