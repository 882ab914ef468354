/*
 * Finds and cuts the text lines of a prepared grey slot. inkRuns marks each row holding any pixel
 * below kInkLevel and merges consecutive inked rows into runs. joinNear merges runs split by small
 * gaps, and FindTextLines keeps runs at least kMinLineHeight tall, boxing each to its ink with
 * boxOf. CutLine copies one box with a margin onto a white canvas. InkPiecesOf separately labels
 * the 8-connected ink pieces of a cut line.
 */
#include "backend/ocr/lines.hpp"

#include <algorithm>

namespace quelbo::ocr {
namespace {

// Consecutive inked rows, y in [top, bottom).
struct Run {
  int top, bottom;
  int height() const { return bottom - top; }
};

std::vector<Run> inkRuns(const capture::GreyImage& image) {
  std::vector<Run> runs;
  for (int y = 0; y < image.height; ++y) {
    bool inked = false;
    // A row counts as inked at its first dark pixel; the inner loop stops there.
    for (int x = 0; x < image.width && !inked; ++x) inked = InkAt(image, x, y);
    if (!inked) continue;
    // `bottom` is one past the run's last row, so this extends the run only when the row just
    // above was inked.
    if (!runs.empty() && runs.back().bottom == y) {
      runs.back().bottom = y + 1;
    } else {
      runs.push_back({y, y + 1});
    }
  }
  return runs;
}

// Joins runs separated by less than half the taller one's height: an accent or a dot above
// its letters, an underscore that a font draws well below the baseline.
std::vector<Run> joinNear(const std::vector<Run>& runs) {
  std::vector<Run> joined;
  for (const Run& run : runs) {
    // Compares against the already grown run, so a line keeps absorbing near runs. For example, an
    // accent [10,14) then letters [16,36): the gap of 2 doubled is 4 < 20, giving one run [10,36).
    if (!joined.empty() && (run.top - joined.back().bottom) * 2 < std::max(run.height(), joined.back().height())) {
      joined.back().bottom = run.bottom;
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}

LineBox boxOf(const capture::GreyImage& image, const Run& run) {
  // `left` starts at the width and `right` at 0, so the first inked pixel sets both. Every run has
  // ink, so the box is never left inverted.
  LineBox box{image.width, run.top, 0, run.bottom};
  for (int y = run.top; y < run.bottom; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!InkAt(image, x, y)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
    }
  }
  return box;
}

}  // namespace

std::vector<LineBox> FindTextLines(const capture::GreyImage& prepared) {
  std::vector<LineBox> lines;
  for (const Run& run : joinNear(inkRuns(prepared))) {
    if (run.height() >= kMinLineHeight) lines.push_back(boxOf(prepared, run));
  }
  return lines;
}

capture::GreyImage CutLine(const capture::GreyImage& prepared, const LineBox& box, double margin) {
  // At least one pixel of padding. For example, a 40×20 box with margin 0.15 gets int(3.0) = 3
  // pixels per side and becomes 46×26.
  const int pad = std::max(1, int((box.bottom - box.top) * margin));
  capture::GreyImage line{box.right - box.left + 2 * pad, box.bottom - box.top + 2 * pad, {}};
  // Filled white first, so positions outside the source picture stay light ground.
  line.pixels.assign(std::size_t(line.width) * line.height, 255);
  // The margin is the picture's own (a faint underscore or accent just outside the ink box
  // stays); only what lies beyond the picture's edges is light ground.
  for (int y = 0; y < line.height; ++y) {
    const int sourceY = box.top - pad + y;
    if (sourceY < 0 || sourceY >= prepared.height) continue;
    for (int x = 0; x < line.width; ++x) {
      const int sourceX = box.left - pad + x;
      if (sourceX >= 0 && sourceX < prepared.width)
        line.pixels[std::size_t(y) * line.width + x] = prepared.at(sourceX, sourceY);
    }
  }
  return line;
}

int MedianOf(std::vector<int> values) {
  // nth_element reorders only the by-value copy. For {4,1,3,2}, index 2 holds 3, the upper middle.
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
  return values[values.size() / 2];
}

std::vector<InkPiece> InkPiecesOf(const capture::GreyImage& line) {
  std::vector<InkPiece> pieces;
  // `seen` marks a pixel when it is pushed, so each ink pixel enters the stack once and joins
  // exactly one piece.
  std::vector<bool> seen(line.pixels.size(), false);
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < line.height; ++y0) {
    for (int x0 = 0; x0 < line.width; ++x0) {
      const auto start = std::size_t(y0) * line.width + x0;
      if (seen[start] || !InkAt(line, x0, y0)) continue;
      InkPiece piece{x0, y0, x0 + 1, y0 + 1};
      seen[start] = true;
      // Iterative depth-first fill, so a large blot does not deepen the call stack.
      stack.assign(1, {x0, y0});
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        piece = {std::min(piece.left, x), std::min(piece.top, y), std::max(piece.right, x + 1),
                 std::max(piece.bottom, y + 1)};
        // All eight neighbours are checked, so pixels touching only at a corner join one piece.
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= line.width || ny >= line.height) continue;
            const auto index = std::size_t(ny) * line.width + nx;
            if (seen[index] || !InkAt(line, nx, ny)) continue;
            seen[index] = true;
            stack.emplace_back(nx, ny);
          }
        }
      }
      // Pieces come out in scan order of their first pixel: by row, and by column within a row.
      pieces.push_back(piece);
    }
  }
  return pieces;
}

}  // namespace quelbo::ocr
