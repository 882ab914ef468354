#include "backend/capture/search.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quelbo::capture {
namespace {

// Rows copied into a buffer whose stride is a multiple of `lane` bytes plus `slack` bytes
// of zeros, so that every comparison can read whole lanes.
struct PaddedRows {
  int stride = 0;
  std::vector<std::uint8_t> bytes;

  PaddedRows(const GreyImage& image, int lane, int slack)
      : stride((image.width + slack + lane - 1) / lane * lane), bytes(std::size_t(stride) * image.height, 0) {
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(&bytes[std::size_t(y) * stride], &image.pixels[std::size_t(y) * image.width],
                  std::size_t(image.width));
    }
  }
  const std::uint8_t* row(int y) const { return &bytes[std::size_t(y) * stride]; }
};

// The score of the pattern at one position. `mask` is 0xff over the pattern's columns and
// 0 over its padding, where the pattern itself is 0, so padding adds nothing.
using Scorer = std::int64_t (*)(const std::uint8_t* region, int regionStride, const PaddedRows& pattern,
                                int patternHeight, const std::uint8_t* mask);

#if defined(__x86_64__)
// 16 bytes at a time; every x86-64 processor has SSE2.
std::int64_t scoreSse2(const std::uint8_t* region, int regionStride, const PaddedRows& pattern, int patternHeight,
                       const std::uint8_t* mask) {
  __m128i total = _mm_setzero_si128();
  for (int y = 0; y < patternHeight; ++y) {
    const std::uint8_t* r = region + std::size_t(y) * regionStride;
    const std::uint8_t* p = pattern.row(y);
    for (int k = 0; k < pattern.stride; k += 16) {
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + k)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + k)));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      total = _mm_add_epi64(total, _mm_sad_epu8(a, b));
    }
  }
  return _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total));
}

// 32 bytes at a time: a lobby template's row (25 pixels) in one step.
__attribute__((target("avx2"))) std::int64_t scoreAvx2(const std::uint8_t* region, int regionStride,
                                                       const PaddedRows& pattern, int patternHeight,
                                                       const std::uint8_t* mask) {
  __m256i total = _mm256_setzero_si256();
  for (int y = 0; y < patternHeight; ++y) {
    const std::uint8_t* r = region + std::size_t(y) * regionStride;
    const std::uint8_t* p = pattern.row(y);
    for (int k = 0; k < pattern.stride; k += 32) {
      const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + k)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + k)));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
      total = _mm256_add_epi64(total, _mm256_sad_epu8(a, b));
    }
  }
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  return _mm_cvtsi128_si64(half) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half));
}
#else
std::int64_t scorePortable(const std::uint8_t* region, int regionStride, const PaddedRows& pattern, int patternHeight,
                           const std::uint8_t* mask) {
  std::int64_t total = 0;
  for (int y = 0; y < patternHeight; ++y) {
    const std::uint8_t* r = region + std::size_t(y) * regionStride;
    const std::uint8_t* p = pattern.row(y);
    for (int k = 0; k < pattern.stride; ++k) total += std::abs((r[k] & mask[k]) - p[k]);
  }
  return total;
}
#endif

// The widest comparison this processor runs, with the lane it reads.
struct Scoring {
  Scorer score;
  int lane;
};

Scoring fastestScoring() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return {scoreAvx2, 32};
  return {scoreSse2, 16};
#else
  return {scorePortable, 1};
#endif
}

}  // namespace

SearchResult SearchTemplate(const GreyImage& region, const GreyImage& pattern, std::int64_t threshold, SearchEnd end) {
  static const Scoring scoring = fastestScoring();
  const PaddedRows paddedPattern(pattern, scoring.lane, 0);
  // Slack so that the last position's widest lane stays inside the row.
  const PaddedRows paddedRegion(region, scoring.lane, paddedPattern.stride);
  std::vector<std::uint8_t> mask(std::size_t(paddedPattern.stride), 0);
  std::fill_n(mask.begin(), pattern.width, 0xff);

  SearchResult result{false, std::numeric_limits<std::int64_t>::max()};
  for (int i = 0; i + pattern.height <= region.height; ++i) {
    for (int j = 0; j + pattern.width <= region.width; ++j) {
      const std::int64_t score =
          scoring.score(paddedRegion.row(i) + j, paddedRegion.stride, paddedPattern, pattern.height, mask.data());
      if (score < result.best) {
        result.best = score;
        result.bestX = j;
        result.bestY = i;
      }
      if (score < threshold) {
        result.found = true;
        if (end == SearchEnd::firstMatch) return result;
      }
    }
  }
  return result;
}

}  // namespace quelbo::capture
