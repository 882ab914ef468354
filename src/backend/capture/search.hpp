// The template search of screen detection: sums of absolute grey-level differences.
// Internal to the capture module; declared here for the detector and the tests.
#pragma once

#include <cstdint>

#include "backend/capture/image.hpp"

namespace quelbo::capture {

struct SearchResult {
  bool found = false;
  std::int64_t best = 0;  // the smallest score met, up to and including the find
};

// Scores every top-left position of `pattern` inside `region`, rows top to bottom and
// each row left to right: the score of a position is the sum over the pattern's pixels
// of |region grey - pattern grey|. Stops at the first position scoring strictly under
// `threshold`. The region must be at least as large as the pattern. Any thread.
SearchResult SearchTemplate(const GreyImage& region, const GreyImage& pattern, std::int64_t threshold);

}  // namespace quelbo::capture
