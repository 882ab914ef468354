// In-memory pictures: the RGBA image that captures, zones and templates travel in, and
// the grey image that template detection compares.
#pragma once

#include <cstdint>
#include <vector>

namespace quelbo::capture {

// 8-bit RGBA, 4 bytes a pixel, not premultiplied, rows top to bottom without padding.
// A default-constructed image is empty (0 x 0).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  RgbaImage() = default;
  // A width x height image, every pixel opaque black.
  RgbaImage(int w, int h);

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* at(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
  const std::uint8_t* at(int x, int y) const { return pixels.data() + (std::size_t(y) * width + x) * 4; }
};

// 8-bit grey levels, 1 byte a pixel, rows top to bottom without padding.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height bytes

  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The pixels of `image` inside the rectangle from (left, top), width x height, clipped to
// the image; an empty image when nothing of the rectangle lies inside.
RgbaImage Crop(const RgbaImage& image, int left, int top, int width, int height);

// The grey level of every pixel with the integer BT.601 luma
// (19595 R + 38470 G + 7471 B + 32768) >> 24 over 16-bit channels; alpha is ignored.
GreyImage ToGrey(const RgbaImage& image);

// `image` resampled to width x height with a triangle filter (bilinear when enlarging,
// close to an area average when shrinking); a copy when the size is unchanged. Alpha is
// resampled like the colours.
GreyImage Resize(const GreyImage& image, int width, int height);
RgbaImage Resize(const RgbaImage& image, int width, int height);

}  // namespace quelbo::capture
