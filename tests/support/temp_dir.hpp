// A fresh temporary folder per test, removed afterwards unless the test failed (then its
// path is printed so the files can be looked at).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

namespace quelbo::testing {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // A new folder under a random name: create_directory is false when the name is taken.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("quelbo-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) m_path = candidate;
    }
    if (m_path.empty()) throw std::runtime_error("cannot create a test folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "quelbo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
#endif
  }
  ~TempDir() {
    if (::testing::Test::HasFailure()) {
      std::cerr << "kept test folder " << m_path << "\n";
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

}  // namespace quelbo::testing
