/*
 * Checks preprocessImage, which enlarges an image three times with Lanczos and then applies grey,
 * brightness, contrast and inversion, producing opaque grey RGBA. Uniform pictures test the
 * per-pixel tone formulas in isolation. A random picture is compared with a plain double-precision
 * Lanczos-3 built from kernel, enlargeLine and toByte.
 */
#include "backend/capture/prepare.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quelbo::capture {
namespace {

RgbaImage uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  return image;
}

TEST(PreprocessImage, EnlargesThreeTimesAndKeepsItGreyAndOpaque) {
  // A 269 x 7 picture must come out 807 x 21, with every pixel having equal R, G and B and alpha
  // 255.
  const RgbaImage prepared = preprocessImage(uniform(269, 7, 10, 20, 30), 40, 0);
  EXPECT_EQ(prepared.width, 807);
  EXPECT_EQ(prepared.height, 21);
  for (std::size_t i = 0; i < prepared.pixels.size(); i += 4) {
    ASSERT_EQ(prepared.pixels[i], prepared.pixels[i + 1]);
    ASSERT_EQ(prepared.pixels[i], prepared.pixels[i + 2]);
    ASSERT_EQ(prepared.pixels[i + 3], 255);
  }
  EXPECT_TRUE(preprocessImage(RgbaImage{}, 40, 0).empty());
}

// Uniform pictures isolate the per-pixel steps: grey, brightness, contrast, inversion.
TEST(PreprocessImage, ToneStepsFollowTheFormulas) {
  struct Case {
    std::uint8_t r, g, b;
    double contrast, brightness;
    int want;
  };
  // With contrast 40 the cases imply a factor of 5/3 about 127.5, so 51 maps to exactly 0 and 204
  // to exactly 255. In the first case grey is 0.299*200 + 0.587*100 + 0.114*50 = 124.2, giving
  // 124; then (124 - 127.5) * 5/3 + 127.5 + 0.5 = 122.17 gives 122, which inverts to 133.
  const Case cases[] = {
      {200, 100, 50, 40, 0, 133},                                 // grey 124 -> 122 -> inverted
      {51, 51, 51, 40, 0, 255},                                   // every level up to 51 becomes black, then white
      {52, 52, 52, 40, 0, 253},                                   // 127.5 - 75.5 * 5/3 + 0.5 = 2.17 -> 2
      {204, 204, 204, 40, 0, 0},                                  // from 204 up white, then black
      {203, 203, 203, 40, 0, 2},    {128, 128, 128, 0, 0, 127},   // contrast 0 changes nothing
      {100, 100, 100, -50, 0, 141},                               // factor 0.5: 127.5 - 13.75 + 0.5 = 114.25 -> 114
      {127, 127, 127, 100, 0, 255},                               // 100: below 128 black
      {128, 128, 128, 100, 0, 0},   {100, 100, 100, 0, 20, 104},  // +51
      {100, 100, 100, 0, 150, 0},                                 // clamped to +100: +255 -> 255
      {100, 100, 100, 250, 0, 255},                               // contrast clamped to 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << " contrast " << c.contrast
                                    << " brightness " << c.brightness);
    const RgbaImage prepared = preprocessImage(uniform(4, 4, c.r, c.g, c.b), c.contrast, c.brightness);
    for (std::size_t i = 0; i < prepared.pixels.size(); i += 4) ASSERT_EQ(prepared.pixels[i], c.want);
  }
}

// A literal Lanczos-3 enlargement in double precision, one dimension at a time, with
// edge samples dropped and weights renormalised.
double kernel(double x) {
  // A normalised sinc, with its point at 0 set to 1, is windowed by a sinc three times wider and
  // cut off at |x| >= 3.
  auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v); };
  return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
}

std::vector<double> enlargeLine(const std::vector<double>& in) {
  const int n = int(in.size());
  std::vector<double> out(std::size_t(n) * 3);
  for (int v = 0; v < 3 * n; ++v) {
    // Maps output pixel centres back to input coordinates: v = 0, 1 and 2 land at -1/3, 0 and 1/3,
    // so every third output sits exactly on an input sample.
    const double centre = (v + 0.5) / 3 - 0.5;
    double sum = 0, weights = 0;
    for (int u = 0; u < n; ++u) {
      const double w = kernel(u - centre);
      sum += w * in[u];
      weights += w;
    }
    // Samples outside the line are never visited, so dividing by the summed weights renormalises
    // the kernel near the ends.
    out[v] = sum / weights;
  }
  return out;
}

// Rounds half up by adding 0.5 and truncating, then clamps any Lanczos overshoot into 0..255.
std::uint8_t toByte(double v) { return std::uint8_t(std::clamp(std::trunc(v + 0.5), 0.0, 255.0)); }

TEST(PreprocessImage, ResizeMatchesALiteralLanczos3) {
  std::mt19937 random(42);
  const int width = 9, height = 7;
  RgbaImage image(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Byte 3 of each pixel is alpha. Only the colour bytes get random values, and the fixed seed
    // makes the picture the same on every run.
    if (i % 4 != 3) image.pixels[i] = std::uint8_t(random() % 256);
  }
  // Rows first, rounded to bytes, then columns, then the grey formula; contrast and
  // brightness 0 leave only the inversion after that.
  std::vector<std::vector<std::array<std::uint8_t, 3>>> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y].resize(width * 3);
    for (int c = 0; c < 3; ++c) {
      std::vector<double> line(width);
      for (int x = 0; x < width; ++x) line[x] = image.at(x, y)[c];
      const auto wide = enlargeLine(line);
      for (int x = 0; x < width * 3; ++x) rows[y][x][c] = toByte(wide[x]);
    }
  }
  const RgbaImage prepared = preprocessImage(image, 0, 0);
  int differing = 0;
  for (int x = 0; x < width * 3; ++x) {
    std::array<std::vector<double>, 3> columns;
    for (int c = 0; c < 3; ++c) {
      std::vector<double> line(height);
      for (int y = 0; y < height; ++y) line[y] = rows[y][x][c];
      columns[c] = enlargeLine(line);
    }
    for (int y = 0; y < height * 3; ++y) {
      // Grey applies the 0.299, 0.587 and 0.114 weights to the byte-rounded column results. The
      // rounded grey subtracted from 255 then gives the expected inverted value.
      const double grey = 0.299 * toByte(columns[0][y]) + 0.587 * toByte(columns[1][y]) + 0.114 * toByte(columns[2][y]);
      const int want = 255 - int(grey + 0.5);
      const int got = prepared.at(x, y)[0];
      ASSERT_LE(std::abs(got - want), 1) << "at " << x << "," << y;
      differing += got != want;
    }
  }
  // Single-precision accumulation may round a value sitting on .5 the other way.
  EXPECT_LE(differing, 3);
}

}  // namespace
}  // namespace quelbo::capture
