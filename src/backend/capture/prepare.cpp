#include "backend/capture/prepare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace quelbo::capture {
namespace {

constexpr int kEnlargement = 3;
constexpr double kSupport = 3;

double sinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) { return std::abs(x) < kSupport ? sinc(x) * sinc(x / kSupport) : 0; }

// The source samples and normalised weights of one output sample. Enlarging keeps the
// kernel at source scale, so at most 6 samples carry weight; samples beyond the edges
// are dropped and the rest renormalised.
struct Taps {
  int first = 0;
  int count = 0;
  std::array<float, 6> weights{};
};

std::vector<Taps> enlargementTaps(int sourceSize, int targetSize) {
  const double step = double(sourceSize) / targetSize;
  std::vector<Taps> all(targetSize);
  for (int v = 0; v < targetSize; ++v) {
    const double centre = (v + 0.5) * step - 0.5;
    const int begin = std::max(0, int(std::ceil(centre - kSupport)));
    const int end = std::min(sourceSize - 1, int(std::floor(centre + kSupport)));
    std::array<double, 6> raw{};
    double sum = 0;
    int first = -1, count = 0;
    for (int u = begin; u <= end; ++u) {
      if (std::abs(u - centre) >= kSupport) continue;  // only ever the two ends
      if (first < 0) first = u;
      raw[count] = lanczos3(u - centre);
      sum += raw[count++];
    }
    Taps& taps = all[v];
    taps.first = std::max(first, 0);
    taps.count = count;
    for (int i = 0; i < count; ++i) taps.weights[i] = float(raw[i] / sum);
  }
  return all;
}

std::uint8_t toByte(float value) { return std::uint8_t(std::clamp(value + 0.5f, 0.0f, 255.0f)); }

// Horizontal pass: every row widened to `targetWidth`.
RgbaImage resizeRows(const RgbaImage& source, int targetWidth) {
  const std::vector<Taps> taps = enlargementTaps(source.width, targetWidth);
  RgbaImage out;
  out.width = targetWidth;
  out.height = source.height;
  out.pixels.resize(std::size_t(targetWidth) * source.height * 4);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < targetWidth; ++x) {
      const Taps& t = taps[x];
      const std::uint8_t* in = source.at(t.first, y);
      std::array<float, 4> sum{};
      for (int i = 0; i < t.count; ++i, in += 4) {
        for (int c = 0; c < 4; ++c) sum[c] += t.weights[i] * in[c];
      }
      std::uint8_t* target = out.at(x, y);
      for (int c = 0; c < 4; ++c) target[c] = toByte(sum[c]);
    }
  }
  return out;
}

// Vertical pass for one output row, accumulated over whole rows so that it vectorises.
void resizeColumnsRow(const RgbaImage& rows, const Taps& t, std::vector<float>& sum, std::uint8_t* target) {
  std::fill(sum.begin(), sum.end(), 0.0f);
  for (int i = 0; i < t.count; ++i) {
    const std::uint8_t* in = rows.at(0, t.first + i);
    const float w = t.weights[i];
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += w * in[k];
  }
  for (std::size_t k = 0; k < sum.size(); ++k) target[k] = toByte(sum[k]);
}

// Brightness, contrast and inversion of one grey level, as a table over all 256 levels.
std::array<std::uint8_t, 256> toneTable(double contrast, double brightness) {
  contrast = std::clamp(contrast, -100.0, 100.0);
  brightness = std::clamp(brightness, -100.0, 100.0);
  std::array<std::uint8_t, 256> table{};
  for (int level = 0; level < 256; ++level) {
    double c = std::clamp(std::trunc(level + 255 * brightness / 100 + 0.5), 0.0, 255.0);
    if (contrast == 100) {
      c = c < 128 ? 0 : 255;
    } else {
      const double factor = contrast > 0 ? 100 / (100 - contrast) : (100 + contrast) / 100;
      c = std::clamp(std::trunc(127.5 + (c - 127.5) * factor + 0.5), 0.0, 255.0);
    }
    table[level] = std::uint8_t(255 - int(c));
  }
  return table;
}

// Grey products per channel level; summing them in the formula's order gives exactly
// 0.299 R + 0.587 G + 0.114 B.
struct GreyWeights {
  std::array<double, 256> r, g, b;
  GreyWeights() {
    for (int i = 0; i < 256; ++i) r[i] = 0.299 * i, g[i] = 0.587 * i, b[i] = 0.114 * i;
  }
};

void toneRow(std::uint8_t* row, int width, const std::array<std::uint8_t, 256>& tone) {
  static const GreyWeights weights;
  for (int x = 0; x < width; ++x, row += 4) {
    // The sum is never negative, so adding 0.5 and truncating rounds it; lround would cost a
    // call per pixel.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    const int grey = int(weights.r[row[0]] + weights.g[row[1]] + weights.b[row[2]] + 0.5);
    row[0] = row[1] = row[2] = tone[grey];
  }
}

}  // namespace

RgbaImage preprocessImage(const RgbaImage& image, double contrast, double brightness) {
  if (image.empty()) return {};
  const RgbaImage rows = resizeRows(image, image.width * kEnlargement);
  const std::vector<Taps> taps = enlargementTaps(image.height, image.height * kEnlargement);
  const auto tone = toneTable(contrast, brightness);

  RgbaImage out;
  out.width = rows.width;
  out.height = image.height * kEnlargement;
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  std::vector<float> sum(std::size_t(out.width) * 4);
  for (int y = 0; y < out.height; ++y) {
    resizeColumnsRow(rows, taps[y], sum, out.at(0, y));
    toneRow(out.at(0, y), out.width, tone);
  }
  return out;
}

}  // namespace quelbo::capture
