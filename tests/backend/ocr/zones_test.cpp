/*
 * Tests ReadZones and WriteZoneImage. ReadZones gets a list of zone pictures and a reader that
 * turns one picture into raw text, runs the readers side by side, and gives one OCRResult per zone
 * in input order, or else the error of the lowest-numbered failing zone. An exception thrown by a
 * reader becomes that zone's error. WriteZoneImage encodes a picture as a PNG under a name prefix
 * in the temporary folder and returns a handle that deletes the file when destroyed. The pictures
 * come from picturesOfWidths, so each reader can tell its zone from the width alone.
 */
#include "backend/ocr/zones.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "backend/capture/png.hpp"
#include "backend/ocr/engine_support.hpp"

namespace quelbo::ocr {
namespace {

using testing::picturesOfWidths;
using testing::PrivateTmpDir;

// A reader whose zone is known by the picture's width (10 + zone number).
Result<std::string> readByWidth(const capture::RgbaImage& image, const std::set<int>& failingZones) {
  // The widths 10 to 13 give zones 0 to 3. For example, a width of 12 gives zone 2, which is read
  // as "CHARACTER 2\nnick2" unless 2 is in failingZones.
  int zone = image.width - 10;
  if (failingZones.contains(zone)) return Fail(fmt::format("zone {} failed", zone));
  // Two lines: the first one is read as the character and the second as the nickname.
  return fmt::format("CHARACTER {}\nnick{}", zone, zone);
}

// The case {3, 0, 2} is expected to report zone 0, not zone 3. Which zone fails first in time has
// no effect on the result; the lowest zone number decides.
TEST(ReadZones, ResultsInZoneOrderOrTheLowestFailingZonesError) {
  struct Case {
    std::set<int> failing;
    // When the error is empty, the whole call must succeed.
    std::string wantError;  // empty: success
  };
  const Case cases[] = {
      {{}, ""},
      {{2}, "zone 2 failed"},
      {{1, 3}, "zone 1 failed"},
      {{3, 0, 2}, "zone 0 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wantError);
    // The widths 10 to 13 make zones 0 to 3, and every case uses the same four zones.
    auto results = ReadZones(picturesOfWidths({10, 11, 12, 13}),
                             [&](const capture::RgbaImage& image) { return readByWidth(image, c.failing); });
    if (!c.wantError.empty()) {
      ASSERT_FALSE(results);
      EXPECT_EQ(results.error().message(), c.wantError);
      // A failing case has no results to check, so the loop moves on to the next case.
      continue;
    }
    ASSERT_TRUE(results) << results.error().message();
    ASSERT_EQ(results->size(), 4u);
    for (int zone = 0; zone < 4; ++zone) {
      // The raw text went through cleanText: digits leave the character, stay in the nickname.
      EXPECT_EQ((*results)[zone].Character, "CHARACTER");
      // The zone number in each nickname shows that results follow the input order, not the order
      // in which the readers finished.
      EXPECT_EQ((*results)[zone].Nickname, fmt::format("nick{}", zone));
    }
  }
}

TEST(ReadZones, EmptyListGivesEmptyResult) {
  // The reader fails if it is ever called, so success with an empty list shows that no reader runs
  // when there are no zones.
  auto results = ReadZones({}, [](const capture::RgbaImage&) -> Result<std::string> { return Fail("not called"); });
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());
}

TEST(ReadZones, ReadsAllZonesAtOnce) {
  // Every reader waits until all four have started: only readers running side by side can
  // all get past the wait (bounded, so a sequential implementation fails instead of hanging).
  std::atomic<int> started = 0;
  auto results = ReadZones(picturesOfWidths({10, 11, 12, 13}), [&](const capture::RgbaImage&) -> Result<std::string> {
    // Each reader counts itself before it waits, so the fourth reader to start lets all four past
    // the loop.
    ++started;
    // The ten-second limit only bounds a sequential run. Readers that run side by side leave the
    // loop as soon as the count reaches 4.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (started < 4) return Fail("zones were read one after another");
    // Two lines are enough text to fill both fields.
    return std::string("A\nB");
  });
  ASSERT_TRUE(results) << results.error().message();
}

TEST(ReadZones, ExceptionFromAReaderFailsOnlyItsZone) {
  auto results = ReadZones(picturesOfWidths({10, 11}), [](const capture::RgbaImage& image) -> Result<std::string> {
    // Width 11 is the second zone. Zone 0 succeeds, yet its success does not hide the exception
    // thrown by zone 1.
    if (image.width == 11) throw std::length_error("vector too long");
    return std::string("A\nB");
  });
  ASSERT_FALSE(results);
  // The message is the prefix followed by the exception's what().
  EXPECT_EQ(results.error().message(), "failed to read zone: vector too long");
}

std::string readAll(const std::filesystem::path& path) {
  // Binary mode reads the PNG bytes without any newline translation.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(WriteZoneImage, NewPngInTheTemporaryFolderRemovedWithItsOwner) {
  PrivateTmpDir tmp;
  // The picture is 3 x 2. Setting one channel of one pixel makes the pixel comparison below catch
  // data that is lost or moved.
  capture::RgbaImage image(3, 2);
  image.at(2, 1)[0] = 200;
  std::filesystem::path path;
  {
    auto file = WriteZoneImage(image, "quelbo_ocr_");
    ASSERT_TRUE(file) << file.error().message();
    path = file->path();
    EXPECT_EQ(path.parent_path(), tmp.path());
    // The file name is the prefix, then digits, then ".png".
    EXPECT_TRUE(std::regex_match(path.filename().native(), std::regex(R"(quelbo_ocr_\d+\.png)"))) << path;
    // Decoding the written file and comparing its pixels proves the round trip through the file.
    auto decoded = capture::DecodePNG(readAll(path));
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->pixels, image.pixels);
  }
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(WriteZoneImage, FailuresNameTheStepAndLeaveNoFile) {
  PrivateTmpDir tmp;
  // A default-constructed picture fails at the encoding step, before any file exists.
  auto empty = WriteZoneImage(capture::RgbaImage(), "quelbo_paddle_");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().message().starts_with("failed to encode image: ")) << empty.error().message();
  EXPECT_TRUE(tmp.entries().empty());

  std::ofstream(tmp.path() / "plain-file") << "not a folder";
  // TMPDIR now names an ordinary file, so finding the temporary folder fails with ENOTDIR.
  setenv("TMPDIR", (tmp.path() / "plain-file").c_str(), 1);
  auto noFolder = WriteZoneImage(capture::RgbaImage(2, 2), "quelbo_paddle_");
  ASSERT_FALSE(noFolder);
  // The message names the outer step and then the inner step.
  EXPECT_EQ(noFolder.error().message(),
            "failed to create temp file: cannot find the temporary folder: Not a directory");
}

}  // namespace
}  // namespace quelbo::ocr
