#include "backend/ocr/marks.hpp"

#include <algorithm>
#include <vector>

#include "backend/ocr/lines.hpp"

namespace quelbo::ocr {
namespace {

struct Piece {
  int left, top, right, bottom;  // x in [left, right), y in [top, bottom)
  int height() const { return bottom - top; }
};

// The 8-connected pieces of ink of `line`, each boxed.
std::vector<Piece> piecesOf(const capture::GreyImage& line) {
  std::vector<Piece> pieces;
  std::vector<bool> seen(line.pixels.size(), false);
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < line.height; ++y0) {
    for (int x0 = 0; x0 < line.width; ++x0) {
      const auto start = std::size_t(y0) * line.width + x0;
      if (seen[start] || line.at(x0, y0) >= kInkLevel) continue;
      Piece piece{x0, y0, x0 + 1, y0 + 1};
      seen[start] = true;
      stack.assign(1, {x0, y0});
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        piece = {std::min(piece.left, x), std::min(piece.top, y), std::max(piece.right, x + 1),
                 std::max(piece.bottom, y + 1)};
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= line.width || ny >= line.height) continue;
            const auto index = std::size_t(ny) * line.width + nx;
            if (seen[index] || line.at(nx, ny) >= kInkLevel) continue;
            seen[index] = true;
            stack.emplace_back(nx, ny);
          }
        }
      }
      pieces.push_back(piece);
    }
  }
  return pieces;
}

}  // namespace

int CountStackedMarks(const capture::GreyImage& line) {
  const std::vector<Piece> pieces = piecesOf(line);
  if (pieces.empty()) return 0;
  const int top = std::min_element(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return a.top < b.top; })->top;
  const int bottom =
      std::max_element(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return a.bottom < b.bottom; })->bottom;
  // A mark is at most about a third of the line's ink height: a dot, an accent, a bar.
  const int markHeight = (bottom - top) * 35 / 100;
  int marks = 0;
  for (const Piece& mark : pieces) {
    if (mark.height() > markHeight) continue;
    marks += std::any_of(pieces.begin(), pieces.end(), [&](const Piece& below) {
      return &below != &mark && below.top >= mark.bottom && below.left < mark.right && mark.left < below.right;
    });
  }
  return marks;
}

int MarksOf(std::string_view text) {
  return int(std::count_if(text.begin(), text.end(),
                           [](char c) { return c == 'i' || c == 'j' || c == ':' || c == ';' || c == '='; }));
}

}  // namespace quelbo::ocr
