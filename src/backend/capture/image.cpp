/*
 * Pixel operations on the in-memory images: cropping with clipping, BT.601 grey conversion and
 * separable triangle-filter resizing. resample filters along x into a float buffer and then along
 * y, taking its weight tables for each axis from axisTaps. The grey and RGBA Resize overloads both
 * call it, with 1 or 4 channels.
 */
#include "backend/capture/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quelbo::capture {
namespace {

// The source samples and normalised weights of every output sample along one axis: a
// triangle kernel, widened by the reduction when shrinking so that every source sample
// counts (bilinear when enlarging, close to an area average when shrinking). Output
// sample v takes count[v] samples from first[v] on, weighed by `span` weights from
// v x span on.
struct AxisTaps {
  int span = 0;
  std::vector<int> first, count;
  std::vector<float> weights;
};

AxisTaps axisTaps(int sourceSize, int targetSize) {
  const double step = double(sourceSize) / targetSize;
  const double radius = std::max(1.0, step);
  AxisTaps taps;
  // span bounds the taps per output sample. For example, shrinking 4 to 2 gives step 2, radius 2
  // and span 5. For v = 0 the centre is 0.5, and taps u = 0..2 get tents 0.75, 0.75 and 0.25,
  // normalised to about 0.43, 0.43 and 0.14.
  taps.span = int(std::ceil(2 * radius)) + 1;
  taps.weights.assign(std::size_t(targetSize) * taps.span, 0.0f);
  for (int v = 0; v < targetSize; ++v) {
    const double centre = (v + 0.5) * step - 0.5;
    // Samples exactly radius away weigh zero, hence the +1 and -1; the span cap keeps count within
    // one row of weights. When enlarging 2 to 4, v = 1 has centre 0.25 and taps u = 0 and 1,
    // weighed 0.75 and 0.25.
    const int begin = std::max(0, int(std::floor(centre - radius)) + 1);
    const int end = std::min({sourceSize - 1, int(std::ceil(centre + radius)) - 1, begin + taps.span - 1});
    auto tent = [&](int u) { return std::max(0.0, 1 - std::abs(u - centre) / radius); };
    double sum = 0;
    // Dividing by the sum makes each output's weights add up to 1, even where the kernel is cut
    // off at an edge.
    for (int u = begin; u <= end; ++u) sum += tent(u);
    for (int u = begin; u <= end; ++u) taps.weights[std::size_t(v) * taps.span + (u - begin)] = float(tent(u) / sum);
    taps.first.push_back(begin);
    taps.count.push_back(end - begin + 1);
  }
  return taps;
}

// Pixels of `channels` bytes each, sourceWidth x sourceHeight, resampled to width x
// height: rows first, then columns, each channel on its own.
std::vector<std::uint8_t> resample(const std::vector<std::uint8_t>& source, int sourceWidth, int sourceHeight,
                                   int channels, int width, int height) {
  if (sourceWidth == width && sourceHeight == height) return source;
  std::vector<std::uint8_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0) * channels);
  // Negative target sizes give an empty buffer. An empty source with a positive target gives a
  // zero-filled buffer of the target size.
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return out;
  const AxisTaps across = axisTaps(sourceWidth, width), down = axisTaps(sourceHeight, height);
  const std::size_t rowSize = std::size_t(width) * channels;
  // The intermediate buffer holds the horizontal pass for every source row, width x sourceHeight
  // floats, so the vertical pass rounds only once.
  std::vector<float> rows(rowSize * sourceHeight, 0.0f);
  for (int y = 0; y < sourceHeight; ++y) {
    const std::uint8_t* in = &source[std::size_t(y) * sourceWidth * channels];
    float* row = &rows[std::size_t(y) * rowSize];
    for (int x = 0; x < width; ++x) {
      const float* weights = &across.weights[std::size_t(x) * across.span];
      const std::uint8_t* pixel = in + std::size_t(across.first[x]) * channels;
      for (int i = 0; i < across.count[x]; ++i, pixel += channels) {
        for (int c = 0; c < channels; ++c) row[x * channels + c] += weights[i] * pixel[c];
      }
    }
  }
  std::vector<float> sum(rowSize);
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* weights = &down.weights[std::size_t(y) * down.span];
    for (int i = 0; i < down.count[y]; ++i) {
      const float* row = &rows[std::size_t(down.first[y] + i) * rowSize];
      for (std::size_t k = 0; k < rowSize; ++k) sum[k] += weights[i] * row[k];
    }
    for (std::size_t k = 0; k < rowSize; ++k) {
      // Adding 0.5 makes the conversion to uint8 round instead of truncate; the value is clamped
      // to 0..255 first.
      out[std::size_t(y) * rowSize + k] = std::uint8_t(std::clamp(sum[k] + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace

RgbaImage::RgbaImage(int w, int h) : width(w), height(h) {
  pixels.resize(std::size_t(w) * h * 4);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

RgbaImage Crop(const RgbaImage& image, int left, int top, int width, int height) {
  const int x0 = std::clamp(left, 0, image.width);
  const int y0 = std::clamp(top, 0, image.height);
  // Clamping the right edge to at least x0 turns a negative width into an empty result. For
  // example, on an image 10 wide, left -3 with width 5 gives columns 0 to 1.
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
    // The weights sum to 65536, so white (65535 per channel) gives (65535 x 65536 + 32768) >> 24 =
    // 255.
    grey.pixels[i] = std::uint8_t((19595 * r + 38470 * g + 7471 * b + 32768) >> 24);
  }
  return grey;
}

GreyImage Resize(const GreyImage& image, int width, int height) {
  GreyImage out{width, height, {}};
  out.pixels = resample(image.pixels, image.width, image.height, 1, width, height);
  return out;
}

RgbaImage Resize(const RgbaImage& image, int width, int height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.pixels = resample(image.pixels, image.width, image.height, 4, width, height);
  return out;
}

}  // namespace quelbo::capture
