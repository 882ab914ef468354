/*
 * Scores how alike two nicknames are. levenshtein fills a full dynamic-programming table over the
 * lower-cased bytes, and isSimilar accepts a pair either when one contains the other or when their
 * distance stays within a bound set by length.
 */
#include "app/similarity.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.hpp"

namespace quelbo::app {

int levenshtein(std::string_view a, std::string_view b) {
  const std::string lowerA = text::ToLower(a);
  const std::string lowerB = text::ToLower(b);
  const size_t rows = lowerA.size() + 1;
  const size_t columns = lowerB.size() + 1;
  // The whole table: nicknames are short.
  std::vector<int> table(rows * columns);
  auto cell = [&](size_t i, size_t j) -> int& { return table[i * columns + j]; };
  // Row 0 and column 0 hold the cost of building a prefix from nothing; for example, cell(2, 0) is
  // 2 deletions.
  for (size_t j = 0; j < columns; ++j) cell(0, j) = static_cast<int>(j);
  for (size_t i = 0; i < rows; ++i) cell(i, 0) = static_cast<int>(i);
  for (size_t i = 1; i < rows; ++i) {
    for (size_t j = 1; j < columns; ++j) {
      const int cost = lowerA[i - 1] == lowerB[j - 1] ? 0 : 1;
      cell(i, j) = std::min({cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + cost});
    }
  }
  return cell(rows - 1, columns - 1);
}

bool isSimilar(std::string_view a, std::string_view b) {
  if (a.size() > 3 && b.size() > 3) {
    const std::string lowerA = text::ToLower(a);
    const std::string lowerB = text::ToLower(b);
    if (lowerA.find(lowerB) != std::string::npos || lowerB.find(lowerA) != std::string::npos) return true;
  }
  // For example, two 7-byte names with one differing letter have distance 1, which is within 3.
  // Names of 10 and 9 bytes at distance 5 pass because 5 is half of 10.
  const int distance = levenshtein(a, b);
  const int longer = static_cast<int>(std::max(a.size(), b.size()));
  return distance <= longer / 2 || distance <= 3;
}

}  // namespace quelbo::app
