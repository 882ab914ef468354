// Shared pieces of the engine tests: a private temporary folder that the runners (and the
// engines they start) use through TMPDIR, and small pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backend/capture/image.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::ocr::testing {

// A fresh folder as TMPDIR for the life of the object; the previous value comes back after.
class PrivateTmpDir {
 public:
  PrivateTmpDir() {
    if (const char* old = std::getenv("TMPDIR")) m_old = old;
    setenv("TMPDIR", m_dir.path().c_str(), 1);
  }
  ~PrivateTmpDir() {
    if (m_old)
      setenv("TMPDIR", m_old->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  PrivateTmpDir(const PrivateTmpDir&) = delete;
  PrivateTmpDir& operator=(const PrivateTmpDir&) = delete;

  const std::filesystem::path& path() const { return m_dir.path(); }
  // The names of what is in the folder (the runners must leave nothing behind).
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
      names.push_back(entry.path().filename().native());
    }
    return names;
  }

 private:
  quelbo::testing::TempDir m_dir;
  std::optional<std::string> m_old;
};

// Grey pictures of the given widths, 8 pixels high.
inline std::vector<capture::RgbaImage> picturesOfWidths(std::initializer_list<int> widths) {
  std::vector<capture::RgbaImage> images;
  for (int width : widths) images.emplace_back(width, 8);
  return images;
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QUELBO_SOURCE_DIR) / "tests" / "fixtures" / name;
}

}  // namespace quelbo::ocr::testing
