// The template search of screen detection: sums of absolute grey-level differences.
// Internal to the capture module; declared here for the detector and the tests.
#pragma once

#include <cstdint>

#include "backend/capture/image.hpp"

namespace quelbo::capture {

struct SearchResult {
  bool found = false;
  std::int64_t best = 0;  // the smallest score met, up to and including the find
  int bestX = 0;          // the first position with that score
  int bestY = 0;
};

enum class SearchEnd {
  firstMatch,  // stop at the first position under the threshold
  everywhere,  // score every position, for the best one
};

// Scores every top-left position of `pattern` inside `region`, rows top to bottom and
// each row left to right: the score of a position is the sum over the pattern's pixels
// of |region grey - pattern grey|. Found when a position scores strictly under
// `threshold`. The region must be at least as large as the pattern. Any thread.
SearchResult SearchTemplate(const GreyImage& region, const GreyImage& pattern, std::int64_t threshold,
                            SearchEnd end = SearchEnd::firstMatch);

}  // namespace quelbo::capture
