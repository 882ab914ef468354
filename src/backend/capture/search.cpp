#include "backend/capture/search.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelbo::capture {
namespace {

constexpr int kLane = 16;

// Rows copied into a buffer whose stride is a multiple of 16 bytes plus `slack` bytes
// of zeros, so that every comparison can read whole 16-byte lanes.
struct PaddedRows {
  int stride = 0;
  std::vector<std::uint8_t> bytes;

  PaddedRows(const GreyImage& image, int width, int slack)
      : stride((width + slack + kLane - 1) / kLane * kLane), bytes(std::size_t(stride) * image.height, 0) {
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(&bytes[std::size_t(y) * stride], &image.pixels[std::size_t(y) * image.width],
                  std::size_t(image.width));
    }
  }
  const std::uint8_t* row(int y) const { return &bytes[std::size_t(y) * stride]; }
};

// The score of the pattern at one position. `mask` is 0xff over the pattern's columns and
// 0 over its padding, where the pattern itself is 0, so padding adds nothing.
std::int64_t scoreAt(const std::uint8_t* region, int regionStride, const PaddedRows& pattern, int patternHeight,
                     const std::uint8_t* mask) {
#if defined(__SSE2__)
  __m128i total = _mm_setzero_si128();
  for (int y = 0; y < patternHeight; ++y) {
    const std::uint8_t* r = region + std::size_t(y) * regionStride;
    const std::uint8_t* p = pattern.row(y);
    for (int k = 0; k < pattern.stride; k += kLane) {
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + k)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + k)));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      total = _mm_add_epi64(total, _mm_sad_epu8(a, b));
    }
  }
  return _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total));
#else
  std::int64_t total = 0;
  for (int y = 0; y < patternHeight; ++y) {
    const std::uint8_t* r = region + std::size_t(y) * regionStride;
    const std::uint8_t* p = pattern.row(y);
    for (int k = 0; k < pattern.stride; ++k) total += std::abs((r[k] & mask[k]) - p[k]);
  }
  return total;
#endif
}

}  // namespace

SearchResult SearchTemplate(const GreyImage& region, const GreyImage& pattern, std::int64_t threshold) {
  const PaddedRows paddedPattern(pattern, pattern.width, 0);
  // Slack so that the last position's widest lane stays inside the row.
  const PaddedRows paddedRegion(region, region.width, paddedPattern.stride);
  std::vector<std::uint8_t> mask(std::size_t(paddedPattern.stride), 0);
  std::fill_n(mask.begin(), pattern.width, 0xff);

  SearchResult result{false, std::numeric_limits<std::int64_t>::max()};
  for (int i = 0; i + pattern.height <= region.height; ++i) {
    for (int j = 0; j + pattern.width <= region.width; ++j) {
      const std::int64_t score =
          scoreAt(paddedRegion.row(i) + j, paddedRegion.stride, paddedPattern, pattern.height, mask.data());
      result.best = std::min(result.best, score);
      if (score < threshold) {
        result.found = true;
        return result;
      }
    }
  }
  return result;
}

}  // namespace quelbo::capture
