/*
 * Checks Resize on grey and RGBA images against hand-worked pixels: a same-size copy, a flat
 * picture, halving, doubling, shrinking by a non-integer factor, and a zero-sized target.
 */
#include "backend/capture/image.hpp"

#include <gtest/gtest.h>

namespace quelbo::capture {
namespace {

GreyImage grey(int width, int height, std::vector<std::uint8_t> pixels) { return {width, height, std::move(pixels)}; }

TEST(Resize, KeepsLevelsAndEdgesWhereTheyBelong) {
  struct Case {
    const char* name;
    GreyImage image;
    int width, height;
    std::vector<std::uint8_t> want;
  };
  // Halving traced: the first output is (0*3 + 200*3 + 100*1) / 7 = 100, and the second is (200*1
  // + 100*3 + 100*3) / 7 = 114.28, stored as 114.
  const Case cases[] = {
      {"same size: a copy", grey(2, 1, {7, 9}), 2, 1, {7, 9}},
      {"a flat picture stays flat", grey(3, 2, {50, 50, 50, 50, 50, 50}), 5, 4, std::vector<std::uint8_t>(20, 50)},
      // Each half weighs its own two pixels 3 and the nearest of the other half 1.
      {"halving averages neighbours", grey(4, 1, {0, 200, 100, 100}), 2, 1, {100, 114}},
      {"doubling keeps the ends and blends between", grey(2, 1, {0, 200}), 4, 1, {0, 50, 150, 200}},
      {"an edge shrunk by 1.5 stays in the middle", grey(6, 1, {0, 0, 0, 255, 255, 255}), 4, 1, {0, 28, 227, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage resized = Resize(c.image, c.width, c.height);
    EXPECT_EQ(resized.width, c.width);
    EXPECT_EQ(resized.height, c.height);
    EXPECT_EQ(resized.pixels, c.want);
  }
}

TEST(Resize, ColoursResizeChannelByChannel) {
  RgbaImage image(2, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      std::uint8_t* p = image.at(x, y);
      // Red and blue are flat. Green is 0 in the left column and 100 in the right, so a 1 x 1
      // result should average green to 50.
      p[0] = 200, p[1] = std::uint8_t(100 * x), p[2] = 10;
    }
  }
  const RgbaImage one = Resize(image, 1, 1);
  ASSERT_EQ(one.pixels.size(), 4u);
  EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{200, 50, 10, 255}));
  EXPECT_TRUE(Resize(image, 0, 3).empty());
}

}  // namespace
}  // namespace quelbo::capture
