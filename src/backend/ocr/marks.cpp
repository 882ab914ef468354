#include "backend/ocr/marks.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "backend/ocr/lines.hpp"
#include "common/text.hpp"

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

bool InkBeyondLetters(const capture::GreyImage& line, std::string_view text, const std::vector<float>& middles) {
  static constexpr std::string_view kCapitalHeight = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789bdfhkl";
  static constexpr std::string_view kDescending = "gjpqyQJ_,;()[]{}|@$";
  // The ink of each letter near its middle (an eighth of the line's height to each side, so
  // that a neighbour's overhang stays out): its top and bottom row; none: -1.
  struct Letter {
    char character;
    int top = -1, bottom = -1;
  };
  std::vector<Letter> letters;
  const int reach = std::max(1, line.height / 8);
  for (size_t pos = 0, i = 0; pos < text.size() && i < middles.size(); ++i) {
    const text::Rune rune = text::DecodeAt(text, pos);
    pos += static_cast<size_t>(rune.length);
    if (rune.codepoint >= 0x80 || !std::isalnum(rune.codepoint)) continue;
    Letter letter{char(rune.codepoint)};
    const int middle = int(middles[i]);
    for (int x = std::max(0, middle - reach); x < std::min(line.width, middle + reach + 1); ++x) {
      for (int y = 0; y < line.height; ++y) {
        if (line.at(x, y) >= kInkLevel) continue;
        letter.top = letter.top < 0 ? y : std::min(letter.top, y);
        letter.bottom = std::max(letter.bottom, y + 1);
      }
    }
    if (letter.top >= 0) letters.push_back(letter);
  }
  // The capitals' top and the baseline: the middle of the letters that reach them.
  const auto middleOf = [](std::vector<int> rows) {
    std::nth_element(rows.begin(), rows.begin() + rows.size() / 2, rows.end());
    return rows[rows.size() / 2];
  };
  std::vector<int> capitalTops, bottoms;
  for (const Letter& letter : letters) {
    if (kCapitalHeight.find(letter.character) != std::string_view::npos) capitalTops.push_back(letter.top);
    if (kDescending.find(letter.character) == std::string_view::npos) bottoms.push_back(letter.bottom);
  }
  if (capitalTops.empty() || bottoms.empty()) return false;
  const int capitalTop = middleOf(capitalTops), baseline = middleOf(bottoms);
  const int beyond = std::max(1, (baseline - capitalTop) * 12 / 100);
  return std::any_of(letters.begin(), letters.end(), [&](const Letter& letter) {
    const bool above =
        kCapitalHeight.find(letter.character) != std::string_view::npos && capitalTop - letter.top > beyond;
    const bool below =
        kDescending.find(letter.character) == std::string_view::npos && letter.bottom - baseline > beyond;
    return above || below;
  });
}

int MarksOf(std::string_view text) {
  return int(std::count_if(text.begin(), text.end(),
                           [](char c) { return c == 'i' || c == 'j' || c == ':' || c == ';' || c == '='; }));
}

}  // namespace quelbo::ocr
