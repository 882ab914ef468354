#include "backend/capture/search.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace quelbo::capture {
namespace {

GreyImage noise(int width, int height, std::mt19937& random, int levels = 256) {
  GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
  for (auto& level : image.pixels) level = std::uint8_t(random() % levels);
  return image;
}

void plant(GreyImage& region, const GreyImage& pattern, int x, int y) {
  for (int row = 0; row < pattern.height; ++row) {
    for (int column = 0; column < pattern.width; ++column) {
      region.pixels[std::size_t(y + row) * region.width + x + column] = pattern.at(column, row);
    }
  }
}

// The search written out literally: every position in row-major order, stop at the first
// score under the threshold unless told to go on.
SearchResult literalSearch(const GreyImage& region, const GreyImage& pattern, std::int64_t threshold,
                           SearchEnd end = SearchEnd::firstMatch) {
  SearchResult result{false, std::numeric_limits<std::int64_t>::max()};
  for (int i = 0; i <= region.height - pattern.height; ++i) {
    for (int j = 0; j <= region.width - pattern.width; ++j) {
      std::int64_t score = 0;
      for (int row = 0; row < pattern.height; ++row) {
        for (int column = 0; column < pattern.width; ++column) {
          score += std::abs(region.at(j + column, i + row) - pattern.at(column, row));
        }
      }
      if (score < result.best) result = {result.found, score, j, i};
      result.found = result.found || score < threshold;
      if (result.found && end == SearchEnd::firstMatch) return result;
    }
  }
  return result;
}

TEST(SearchTemplate, ThresholdIsStrict) {
  // A 25 x 40 pattern on a region of its own size: one position whose score is the sum of
  // the differences added below.
  std::mt19937 random(1);
  const GreyImage pattern = noise(25, 40, random, 200);
  const std::int64_t threshold = 25 * 40 * 15;
  GreyImage region = pattern;
  for (std::size_t i = 0; i < 15000 / 15; ++i) region.pixels[i] += 15;  // score exactly 15000

  EXPECT_FALSE(SearchTemplate(region, pattern, threshold).found);
  EXPECT_EQ(SearchTemplate(region, pattern, threshold).best, 15000);
  region.pixels[0] -= 1;  // one grey level less in total
  const SearchResult under = SearchTemplate(region, pattern, threshold);
  EXPECT_TRUE(under.found);
  EXPECT_EQ(under.best, 14999);
}

TEST(SearchTemplate, MatchesTheLiteralSearch) {
  struct Case {
    const char* name;
    int patternWidth, patternHeight, plantX, plantY, regionLevels, patternLevels;
  };
  // Noise over the whole range never matches: a full search. A dark region with a
  // planted copy stops at the copy or at an earlier close-enough position.
  const Case cases[] = {
      {"lobby size, no match", 25, 40, -1, -1, 256, 256},
      {"result size, no match", 40, 30, -1, -1, 256, 256},
      {"lobby size, exact copy", 25, 40, 40, 40, 256, 256},
      {"copy in the last position", 25, 40, 80, 80, 256, 256},
      {"copy in the first position", 40, 30, 0, 0, 256, 256},
      {"close everywhere: stops early", 25, 40, 60, 70, 20, 20},
      {"odd width", 17, 9, 3, 50, 256, 256},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage pattern = noise(c.patternWidth, c.patternHeight, random, c.patternLevels);
    GreyImage region = noise(c.patternWidth + 80, c.patternHeight + 80, random, c.regionLevels);
    if (c.plantX >= 0) plant(region, pattern, c.plantX, c.plantY);
    const std::int64_t threshold = std::int64_t(c.patternWidth) * c.patternHeight * 15;

    for (const SearchEnd end : {SearchEnd::firstMatch, SearchEnd::everywhere}) {
      const SearchResult want = literalSearch(region, pattern, threshold, end);
      const SearchResult got = SearchTemplate(region, pattern, threshold, end);
      EXPECT_EQ(got.found, want.found);
      EXPECT_EQ(got.best, want.best);
      EXPECT_EQ(got.bestX, want.bestX);
      EXPECT_EQ(got.bestY, want.bestY);
      EXPECT_EQ(got.found, c.plantX >= 0);
    }
  }
}

TEST(SearchTemplate, ASearchEverywhereFindsTheBestPlaceNotTheFirst) {
  // A copy at (60, 70) and a near copy, under the threshold, earlier in the scan.
  std::mt19937 random(3);
  const GreyImage pattern = noise(25, 40, random);
  GreyImage region = noise(105, 120, random, 1);
  plant(region, pattern, 60, 70);
  GreyImage near = pattern;
  for (auto& level : near.pixels) level = std::uint8_t(std::min(255, level + 5));
  plant(region, near, 10, 5);
  const std::int64_t threshold = 25 * 40 * 15;

  const SearchResult first = SearchTemplate(region, pattern, threshold);
  EXPECT_TRUE(first.found);
  EXPECT_EQ(first.bestX, 10);
  EXPECT_EQ(first.bestY, 5);
  const SearchResult best = SearchTemplate(region, pattern, threshold, SearchEnd::everywhere);
  EXPECT_TRUE(best.found);
  EXPECT_EQ(best.best, 0);
  EXPECT_EQ(best.bestX, 60);
  EXPECT_EQ(best.bestY, 70);
}

}  // namespace
}  // namespace quelbo::capture
