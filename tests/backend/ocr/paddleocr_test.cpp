/*
 * Drives the PaddleOCR runner against a fake engine from the fixtures folder, whose behaviour each
 * test picks through environment variables. Single-image runs check which engine outputs parse and
 * how each failure reads. Batch runs check that zones keep their order and that the lowest failing
 * zone's error is reported. After every run the private TMPDIR must be empty. The last test links
 * the fake engine's folder beside the test executable, to check that lookup does not depend on the
 * current directory.
 */
#include "backend/ocr/paddleocr.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "backend/ocr/engine_support.hpp"
#include "platform/paths.hpp"

namespace quelbo::ocr {
namespace {

using testing::fixture;
using testing::picturesOfWidths;
using testing::PrivateTmpDir;

// The fake engine inside the fixture folder, used by every test except the missing-engine one.
const std::filesystem::path kFakeEngine = fixture("paddleocr/PaddleOCR-json");

// The fake engine's scenario for the runs of one test.
void useScenario(const char* scenario, const char* failWidths = "") {
  setenv("FAKE_PADDLE_SCENARIO", scenario, 1);
  setenv("FAKE_PADDLE_FAIL_WIDTHS", failWidths, 1);
}

TEST(PaddleOCR, ReadsTheJsonAfterTheStartUpLines) {
  struct Case {
    const char* scenario;
    std::string want;   // raw text, or the error's text
    bool exact = true;  // false: `want` is the start of the error's text
  };
  const Case cases[] = {
      {"two-boxes", "NURSE\nXx_Player-1"},
      {"no-text", ""},
      {"error-code", "paddleocr returned error code 102"},
      {"text-after", "failed to parse paddleocr json: ", false},
      {"wrong-type", "failed to parse paddleocr json: ", false},
      {"no-json", "no json output found from paddleocr"},
      {"crash", "paddleocr failed: exit status 3, stderr: model file missing\n"},
  };
  PrivateTmpDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    useScenario(c.scenario);
    // A blank 20×10 picture, since the scenario alone decides what the fake engine prints.
    auto raw = processSingleImagePaddle(capture::RgbaImage(20, 10), kFakeEngine);
    // Success and failure are folded into one string so that one table column can describe both.
    std::string got = raw ? *raw : raw.error().message();
    if (c.exact)
      EXPECT_EQ(got, c.want);
    else
      EXPECT_TRUE(got.starts_with(c.want) && got.size() > c.want.size()) << got;
    // Only "two-boxes" and "no-text" succeed. "no-text" yields an empty string as a value, not as
    // an error.
    EXPECT_EQ(raw.has_value(), c.scenario == std::string("two-boxes") || c.scenario == std::string("no-text"));
    // Checked after every case, so failing runs must also remove their temporary files.
    EXPECT_TRUE(tmp.entries().empty());
  }
}

TEST(PaddleOCR, MissingEngine) {
  PrivateTmpDir tmp;
  auto raw = processSingleImagePaddle(capture::RgbaImage(20, 10), "/nonexistent/PaddleOCR-json");
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().message(),
            "paddleocr failed: cannot start \"/nonexistent/PaddleOCR-json\": No such file or directory, stderr: ");
  EXPECT_TRUE(tmp.entries().empty());
}

// Zones 0 to 3 are drawn 10 to 13 pixels wide. With "13 11", both width 11 (zone 1) and width 13
// (zone 3) fail, and the expected error names width 11.
TEST(PaddleOCR, BatchKeepsZoneOrderAndReportsTheLowestFailingZone) {
  struct Case {
    const char* failWidths;
    std::string wantError;  // empty: success
  };
  const Case cases[] = {
      {"", ""},
      {"12", "paddleocr failed: exit status 3, stderr: zone of width 12 failed\n"},
      {"13 11", "paddleocr failed: exit status 3, stderr: zone of width 11 failed\n"},
  };
  PrivateTmpDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failWidths);
    useScenario("width", c.failWidths);
    auto results = ProcessImagesPaddle(picturesOfWidths({10, 11, 12, 13}), kFakeEngine);
    EXPECT_TRUE(tmp.entries().empty());
    if (!c.wantError.empty()) {
      ASSERT_FALSE(results);
      EXPECT_EQ(results.error().message(), c.wantError);
      continue;
    }
    ASSERT_TRUE(results) << results.error().message();
    ASSERT_EQ(results->size(), 4u);
    // Each zone's nickname carries its own width, so "width 10", "width 11" and so on prove the
    // results kept zone order.
    for (int zone = 0; zone < 4; ++zone) {
      EXPECT_EQ((*results)[zone].Character, "CHARACTER");
      EXPECT_EQ((*results)[zone].Nickname, fmt::format("width {}", 10 + zone));
    }
  }
}

TEST(PaddleOCR, EngineFoundBesideTheExecutableWhateverTheCurrentDirectory) {
  auto executable = platform::ExecutablePath();
  ASSERT_TRUE(executable) << executable.error().message();
  auto engineFolder = executable->parent_path() / "paddleocr";
  // A link left by an earlier run is removed first, so that the lookup must fail while no
  // "paddleocr" folder sits beside the executable.
  std::filesystem::remove(engineFolder);
  EXPECT_FALSE(PaddleOCRPath());

  std::filesystem::create_directory_symlink(kFakeEngine.parent_path(), engineFolder);
  auto previous = std::filesystem::current_path();
  // Moving to "/" shows the path is found from the executable's folder. The old directory is
  // restored before the assertion, because a failing ASSERT returns at once.
  std::filesystem::current_path("/");
  auto path = PaddleOCRPath();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, engineFolder / "PaddleOCR-json");

  // The engine runs from its own folder there, so its relative model path resolves.
  PrivateTmpDir tmp;
  useScenario("two-boxes");
  auto results = ProcessImagesPaddle(picturesOfWidths({10}), *path);
  // The link is removed before asserting, so a failed run still leaves nothing beside the
  // executable.
  std::filesystem::remove(engineFolder);
  ASSERT_TRUE(results) << results.error().message();
  EXPECT_EQ((*results)[0].Nickname, "Xx_Player-1");
}

}  // namespace
}  // namespace quelbo::ocr
