#include "backend/capture/image.hpp"

#include <algorithm>
#include <cstring>

namespace quelbo::capture {

RgbaImage::RgbaImage(int w, int h) : width(w), height(h) {
  pixels.resize(std::size_t(w) * h * 4);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

RgbaImage Crop(const RgbaImage& image, int left, int top, int width, int height) {
  const int x0 = std::clamp(left, 0, image.width);
  const int y0 = std::clamp(top, 0, image.height);
  const int x1 = std::clamp(left + width, x0, image.width);
  const int y1 = std::clamp(top + height, y0, image.height);
  if (x1 == x0 || y1 == y0) return {};

  RgbaImage cut;
  cut.width = x1 - x0;
  cut.height = y1 - y0;
  cut.pixels.resize(std::size_t(cut.width) * cut.height * 4);
  for (int y = 0; y < cut.height; ++y) {
    std::memcpy(cut.at(0, y), image.at(x0, y0 + y), std::size_t(cut.width) * 4);
  }
  return cut;
}

GreyImage ToGrey(const RgbaImage& image) {
  GreyImage grey{image.width, image.height, {}};
  grey.pixels.resize(std::size_t(image.width) * image.height);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
    // 8-bit channels widened to 16 bits by * 257, then the BT.601 weights in 16.16 fixed point.
    const std::uint64_t r = std::uint64_t{image.pixels[i * 4]} * 257;
    const std::uint64_t g = std::uint64_t{image.pixels[i * 4 + 1]} * 257;
    const std::uint64_t b = std::uint64_t{image.pixels[i * 4 + 2]} * 257;
    grey.pixels[i] = std::uint8_t((19595 * r + 38470 * g + 7471 * b + 32768) >> 24);
  }
  return grey;
}

}  // namespace quelbo::capture
