#include "backend/ocr/shapes.hpp"

#include <algorithm>
#include <cmath>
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

// An upright stroke (l, I, 1, the bar of "!") is about as high as the strokes the model
// read as such (not the stem of "i"), and narrower than it is high by this share.
constexpr double kUprightFrom = 0.85;
constexpr double kUprightWidthBelow = 0.8;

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
  const int edge = MedianOf(stemLefts);
  const int reach = std::max(2, (MedianOf(rights) - edge) / 3);
  const auto from = size_t(piece.height() * kStrokeBandFrom), to = size_t(piece.height() * kStrokeBandTo);
  return std::any_of(lefts.begin() + long(from), lefts.begin() + long(to),
                     [&](int left) { return left >= 0 && left <= edge - reach; });
}

// The character `read` stands for, by the shape of its ink `piece`; `baseline` is the
// lowest row of most of the line's characters.
std::string_view byShape(std::string_view read, const capture::GreyImage& line, const InkPiece& piece, int baseline) {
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

bool barLike(std::string_view c) { return c == "1" || c == "l" || c == "I" || c == "|" || c == "!"; }

// The line's upright strokes, each given to the character whose ink it is (`inkOf`), else
// to the one whose middle is nearest; `barHeight` is the height of the strokes the model
// read as bar-like characters.
std::vector<std::vector<InkPiece>> uprightsOf(const std::vector<InkPiece>& pieces, const std::vector<float>& middles,
                                              const std::vector<std::optional<InkPiece>>& inkOf, int barHeight) {
  std::vector<std::vector<InkPiece>> uprights(middles.size());
  for (const InkPiece& piece : pieces) {
    if (piece.height() < barHeight * kUprightFrom || piece.width() >= piece.height() * kUprightWidthBelow) continue;
    auto owner = std::find(inkOf.begin(), inkOf.end(), piece) - inkOf.begin();
    if (owner == long(inkOf.size())) {
      const float centre = float(piece.left + piece.right) / 2;
      owner = std::min_element(middles.begin(), middles.end(),
                               [&](float a, float b) { return std::abs(a - centre) < std::abs(b - centre); }) -
              middles.begin();
    }
    uprights[size_t(owner)].push_back(piece);
  }
  return uprights;
}

// The characters a bar-like character `read` stands for when its ink is several upright
// strokes: the model wrote one character for "ll" or "Il1". Each stroke with a flag is a
// 1, each bare one the letter read (l for a 1 or a "!").
std::string splitUprights(std::string_view read, const std::vector<InkPiece>& uprights) {
  std::string split;
  for (const InkPiece& stroke : uprights) {
    const bool flagged = stroke.width() >= stroke.height() * kFlaggedOneFrom;
    split += flagged ? "1" : (read == "l" || read == "I") ? read : "l";
  }
  return split;
}

}  // namespace

std::string WithShapesOfInk(const capture::GreyImage& line, std::string_view text, const std::vector<float>& middles) {
  std::vector<std::string_view> characters;
  for (size_t pos = 0; pos < text.size() && characters.size() < middles.size();) {
    const auto length = static_cast<size_t>(text::DecodeAt(text, pos).length);
    characters.push_back(text.substr(pos, length));
    pos += length;
  }
  if (characters.size() != middles.size()) return std::string(text);
  const std::vector<InkPiece> pieces = InkPiecesOf(line);
  const int reach = std::max(1, line.height / 8);
  std::vector<std::optional<InkPiece>> inkOf;
  std::vector<int> bottoms, barHeights;
  for (size_t i = 0; i < characters.size(); ++i) {
    inkOf.push_back(pieceOf(pieces, middles, i, reach));
    if (!inkOf.back()) continue;
    bottoms.push_back(inkOf.back()->bottom);
    if (barLike(characters[i])) barHeights.push_back(inkOf.back()->height());
  }
  if (bottoms.empty()) return std::string(text);
  const int baseline = MedianOf(bottoms);

  // The model merges neighbouring strokes at times ("1111" for "Il1Il1"): a bar-like
  // character given several strokes stands for as many characters, when every bar-like
  // character has a stroke of its own (else the strokes' middles are only off).
  const auto uprights = barHeights.empty() ? std::vector<std::vector<InkPiece>>(characters.size())
                                           : uprightsOf(pieces, middles, inkOf, MedianOf(barHeights));
  bool merged = false, everyBarHasOne = true;
  for (size_t i = 0; i < characters.size(); ++i) {
    if (!barLike(characters[i])) continue;
    merged = merged || uprights[i].size() >= 2;
    everyBarHasOne = everyBarHasOne && !uprights[i].empty();
  }
  std::string shaped;
  for (size_t i = 0; i < characters.size(); ++i) {
    if (merged && everyBarHasOne && barLike(characters[i]) && uprights[i].size() >= 2) {
      shaped += splitUprights(characters[i], uprights[i]);
    } else {
      shaped += inkOf[i] ? byShape(characters[i], line, *inkOf[i], baseline) : characters[i];
    }
  }
  return shaped;
}

}  // namespace quelbo::ocr
