#include "backend/ocr/shapes.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "backend/ocr/lines.hpp"
#include "common/text.hpp"

namespace quelbo::ocr {
namespace {

// A character's width against its height, measured on DejaVu Sans and Liberation Sans
// Bold at three slot sizes: O and o 0.95 to 1.06, 0 0.66 to 0.81; l, I and the bar of "!"
// 0.18 to 0.29, 1 0.67 to 0.72.
constexpr double kRoundLetterFrom = 0.88;
constexpr double kBarBelow = 0.35;
constexpr double kFlaggedOneFrom = 0.55;

// Where a stroke crosses a stem ("ł"), as fractions of the letter's height from its top:
// below the bar of "t" and the flag of "1", above the foot of "1".
constexpr double kStrokeBandFrom = 0.5, kStrokeBandTo = 0.75;

// The piece of ink the character with middle `middles[i]` stands for: the tallest piece
// that its middle column crosses, or the nearest within `reach` columns. None when the
// piece reaches another character's middle too (letters that touch).
std::optional<InkPiece> pieceOf(const std::vector<InkPiece>& pieces, const std::vector<float>& middles, size_t i,
                                int reach) {
  const int middle = int(middles[i]);
  const auto distance = [&](const InkPiece& piece) {
    return middle < piece.left ? piece.left - middle : middle >= piece.right ? middle - piece.right + 1 : 0;
  };
  const InkPiece* best = nullptr;
  for (const InkPiece& piece : pieces) {
    if (distance(piece) > reach) continue;
    if (!best || distance(piece) < distance(*best) ||
        (distance(piece) == distance(*best) && piece.height() > best->height())) {
      best = &piece;
    }
  }
  if (!best) return std::nullopt;
  for (size_t k = 0; k < middles.size(); ++k) {
    if (k != i && middles[k] >= float(best->left) && middles[k] < float(best->right)) return std::nullopt;
  }
  return *best;
}

// Whether a column through the middle third of the ring `piece` crosses ink three times:
// a stroke through the counter of "ø".
bool strokedRing(const capture::GreyImage& line, const InkPiece& piece) {
  for (int x = piece.left + piece.width() / 3; x < piece.right - piece.width() / 3; ++x) {
    int crossings = 0;
    for (int y = piece.top; y < piece.bottom; ++y) {
      crossings += InkAt(line, x, y) && (y == piece.top || !InkAt(line, x, y - 1));
    }
    if (crossings >= 3) return true;
  }
  return false;
}

int median(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Whether ink leaves the stem of `piece` to its left, for a third of the stem's width at
// least, between the bar of a "t" and the foot of a "1": the stroke of "ł". The stem: the
// piece's most inked column, inked over most of its height, and the run of ink through it
// on each row.
bool strokedStem(const capture::GreyImage& line, const InkPiece& piece) {
  const auto inkedRows = [&](int x) {
    int inked = 0;
    for (int y = piece.top; y < piece.bottom; ++y) inked += InkAt(line, x, y);
    return inked;
  };
  int stem = piece.left;
  for (int x = piece.left; x < piece.right; ++x) stem = inkedRows(x) > inkedRows(stem) ? x : stem;
  if (inkedRows(stem) * 5 < piece.height() * 4) return false;
  std::vector<int> lefts(size_t(piece.height()), -1), rights;
  for (int y = piece.top; y < piece.bottom; ++y) {
    if (!InkAt(line, stem, y)) continue;
    int left = stem, right = stem;
    while (left > piece.left && InkAt(line, left - 1, y)) --left;
    while (right + 1 < piece.right && InkAt(line, right + 1, y)) ++right;
    lefts[size_t(y - piece.top)] = left;
    rights.push_back(right);
  }
  std::vector<int> stemLefts;
  std::copy_if(lefts.begin(), lefts.end(), std::back_inserter(stemLefts), [](int left) { return left >= 0; });
  const int edge = median(stemLefts);
  const int reach = std::max(2, (median(rights) - edge) / 3);
  const auto from = size_t(piece.height() * kStrokeBandFrom), to = size_t(piece.height() * kStrokeBandTo);
  return std::any_of(lefts.begin() + long(from), lefts.begin() + long(to),
                     [&](int left) { return left >= 0 && left <= edge - reach; });
}

// The character `read` stands for, by the shape of its ink `piece`; `baseline` is the
// lowest row of most of the line's characters.
std::string_view byShape(std::string_view read, const capture::GreyImage& line, const InkPiece& piece,
                         int baseline) {
  const double ratio = double(piece.width()) / piece.height();
  if (read == "0" || read == "O" || read == "o") {
    if (ratio < kRoundLetterFrom) return "0";
    if (strokedRing(line, piece)) return read == "o" ? "ø" : "Ø";
    return read == "0" ? "O" : read;
  }
  const bool stem = read == "1" || read == "l" || read == "I" || read == "!" || read == "t";
  if (stem && strokedStem(line, piece)) return "ł";
  if (read == "l" || read == "I") return ratio >= kFlaggedOneFrom ? "1" : read;
  // The bar of "!" stops above the baseline, where its dot is.
  const bool reachesBaseline = piece.bottom >= baseline - std::max(1, piece.height() / 10);
  if (read == "!" && ratio < kBarBelow && reachesBaseline) return "l";
  return read;
}

}  // namespace

std::string WithShapesOfInk(const capture::GreyImage& line, std::string_view text, const std::vector<float>& middles) {
  const std::vector<InkPiece> pieces = InkPiecesOf(line);
  const int reach = std::max(1, line.height / 8);
  std::vector<std::optional<InkPiece>> inkOf;
  std::vector<int> bottoms;
  for (size_t i = 0; i < middles.size(); ++i) {
    inkOf.push_back(pieceOf(pieces, middles, i, reach));
    if (inkOf.back()) bottoms.push_back(inkOf.back()->bottom);
  }
  if (bottoms.empty()) return std::string(text);
  std::nth_element(bottoms.begin(), bottoms.begin() + bottoms.size() / 2, bottoms.end());
  const int baseline = bottoms[bottoms.size() / 2];

  std::string shaped;
  size_t i = 0;
  for (size_t pos = 0; pos < text.size(); ++i) {
    const auto length = static_cast<size_t>(text::DecodeAt(text, pos).length);
    const std::string_view read = text.substr(pos, length);
    pos += length;
    shaped += i < inkOf.size() && inkOf[i] ? byShape(read, line, *inkOf[i], baseline) : read;
  }
  return shaped;
}

}  // namespace quelbo::ocr
