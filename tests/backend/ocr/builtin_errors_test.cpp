// The built-in engine's errors for a missing or broken "ocr" folder: clear messages, on
// every system the engine is built for.
#include <gtest/gtest.h>

#include <fstream>

#include "backend/ocr/builtin.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::ocr {
namespace {

TEST(BuiltinEngine, MissingOrWrongFilesAreClearErrors) {
  quelbo::testing::TempDir dir;
  const auto ocr = dir.path() / "ocr";
  std::filesystem::create_directories(ocr);
  auto missing = BuiltinEngine::Load(ocr, dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cannot read the dictionary " + (ocr / "dictionary.txt").string() + ": " +
                                           missing.error().cause()->message());

  std::ofstream(ocr / "dictionary.txt") << "a\nb\n";
  std::ofstream(ocr / QUELBO_ONNX_RUNTIME_FILE) << "not a library";
  auto notALibrary = BuiltinEngine::Load(ocr, dir.path());
  ASSERT_FALSE(notALibrary);
  EXPECT_TRUE(notALibrary.error().message().starts_with("cannot load the ONNX runtime " +
                                                        (ocr / QUELBO_ONNX_RUNTIME_FILE).string() + ": "))
      << notALibrary.error().message();
}

}  // namespace
}  // namespace quelbo::ocr
