#include "backend/ocr/marks.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "backend/ocr/lines.hpp"
#include "common/text.hpp"

namespace quelbo::ocr {
int CountStackedMarks(const capture::GreyImage& line) {
  const std::vector<InkPiece> pieces = InkPiecesOf(line);
  if (pieces.empty()) return 0;
  const int top = std::min_element(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return a.top < b.top; })->top;
  const int bottom =
      std::max_element(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return a.bottom < b.bottom; })->bottom;
  // A mark is at most about a third of the line's ink height: a dot, an accent, a bar.
  const int markHeight = (bottom - top) * 35 / 100;
  int marks = 0;
  for (const InkPiece& mark : pieces) {
    if (mark.height() > markHeight) continue;
    marks += std::any_of(pieces.begin(), pieces.end(), [&](const InkPiece& below) {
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
        if (!InkAt(line, x, y)) continue;
        letter.top = letter.top < 0 ? y : std::min(letter.top, y);
        letter.bottom = std::max(letter.bottom, y + 1);
      }
    }
    if (letter.top >= 0) letters.push_back(letter);
  }
  // The capitals' top and the baseline: the middle of the letters that reach them.
  std::vector<int> capitalTops, bottoms;
  for (const Letter& letter : letters) {
    if (kCapitalHeight.find(letter.character) != std::string_view::npos) capitalTops.push_back(letter.top);
    if (kDescending.find(letter.character) == std::string_view::npos) bottoms.push_back(letter.bottom);
  }
  if (capitalTops.empty() || bottoms.empty()) return false;
  const int capitalTop = MedianOf(capitalTops), baseline = MedianOf(bottoms);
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
