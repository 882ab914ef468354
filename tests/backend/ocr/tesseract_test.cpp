// The Tesseract runner against a stand-in engine that checks its command line; the real
// engine's reading is tested in tesseract_engine_test.cpp.
#include "backend/ocr/tesseract.hpp"

#include <gtest/gtest.h>

#include "backend/ocr/engine_support.hpp"

namespace quelbo::ocr {
namespace {

using testing::fixture;
using testing::picturesOfWidths;
using testing::PrivateTmpDir;

TEST(Tesseract, RunsTheCommandLineWithTheApplicationModel) {
  // The stand-in fails unless it gets exactly: image, "stdout", "-l", "script/Latin",
  // "--psm", "11", one OpenMP thread, and a TESSDATA_PREFIX holding script/Latin.
  PrivateTmpDir tmp;
  auto results = ProcessImages(picturesOfWidths({10, 11, 12, 13}), fixture("fake-tesseract"));
  ASSERT_TRUE(results) << results.error().message();
  ASSERT_EQ(results->size(), 4u);
  for (const auto& result : *results) {
    EXPECT_EQ(result.Character, "NURSE");
    EXPECT_EQ(result.Nickname, "Xx_Player-1");
  }
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(Tesseract, EngineFailures) {
  struct Case {
    std::filesystem::path program;
    std::string want;
  };
  const Case cases[] = {
      {"quelbo-no-such-tesseract",
       "tesseract failed: cannot start \"quelbo-no-such-tesseract\": No such file or directory"},
      {"", "tesseract failed: cannot start \"\": No such file or directory"},
      {"false", "tesseract failed: exit status 1"},
  };
  PrivateTmpDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto results = ProcessImages(picturesOfWidths({10, 11}), c.program);
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error().message(), c.want);
    EXPECT_TRUE(tmp.entries().empty());
  }
}

}  // namespace
}  // namespace quelbo::ocr
