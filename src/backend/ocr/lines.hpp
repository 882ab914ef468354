// The text lines of a prepared lobby slot, found by horizontal projection: a slot holds
// the character's name on top and the nickname at the bottom, far apart.
#pragma once

#include <vector>

#include "backend/capture/image.hpp"

namespace quelbo::ocr {

// A rectangle of a picture holding one line of text: x in [left, right), y in [top, bottom).
struct LineBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The lines of dark text on the light ground of `prepared`, top to bottom, each boxed to
// its ink. Rows of ink closer than half the taller neighbour's height belong to one line
// (accents, the dots of "i" and "j", an underscore far below the baseline); specks of ink
// lower than kMinLineHeight rows are noise. Empty when the picture holds no ink. Any thread.
std::vector<LineBox> FindTextLines(const capture::GreyImage& prepared);

// The line in `box` with a margin around it, `margin` times the line's height on every side
// (recognisers are trained on lines cut with a margin): the picture's own pixels, light
// ground beyond its edges. Any thread.
capture::GreyImage CutLine(const capture::GreyImage& prepared, const LineBox& box, double margin);

// A connected piece of ink (its pixels touch across sides or corners), boxed: x in
// [left, right), y in [top, bottom).
struct InkPiece {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const InkPiece&) const = default;
};

// The pieces of ink of `line`, a cut line of dark text on a light ground, in the order of
// their first row. Any thread.
std::vector<InkPiece> InkPiecesOf(const capture::GreyImage& line);

// The middle of `values` (the upper one of an even count); `values` must not be empty.
int MedianOf(std::vector<int> values);

// The shortest run of ink rows taken for a line, in rows of the prepared (enlarged) slot.
inline constexpr int kMinLineHeight = 6;

// Level below which a pixel of a prepared slot counts as ink.
inline constexpr int kInkLevel = 128;

inline bool InkAt(const capture::GreyImage& image, int x, int y) { return image.at(x, y) < kInkLevel; }

}  // namespace quelbo::ocr
