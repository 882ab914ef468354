/*
 * Checks how ZoneRect turns a percentage crop zone into pixel bounds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "backend/capture/screen.hpp"

namespace quelbo::capture {
namespace {

TEST(ZoneRect, TruncatesPercentagesAndNormalises) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    config::CropZone zone;
    int width, height;
    Bounds want;
  };
  const Case cases[] = {
      // 949.99 and 269.98 truncated; 15.277% of 1440 = 219.99, 11.805% = 169.99
      {"default zone 0", {37.109, 15.277, 10.546, 11.805}, 2560, 1440, {949, 219, 1218, 388}},
      {"negative width", {50, 10, -10, 20}, 1000, 100, {400, 10, 500, 30}},
      {"negative height", {0, 50, 10, -20}, 100, 100, {0, 30, 10, 50}},
      {"outside the picture", {150, 150, 10, 10}, 100, 100, {150, 150, 160, 160}},
      {"not a number", {nan, 10, 10, nan}, 100, 100, {0, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bounds are left, top, right, bottom. A negative size counts back from the start, a NaN field
    // counts as 0, and nothing is clamped to the picture.
    EXPECT_EQ(ZoneRect(c.zone, c.width, c.height), c.want);
  }
}

}  // namespace
}  // namespace quelbo::capture
