#include "backend/ocr/lines.hpp"

#include <gtest/gtest.h>

#include "backend/ocr/marks.hpp"

namespace quelbo::ocr {
namespace {

// A light picture with dark rectangles (x, y, width, height).
struct Ink {
  int x, y, width, height;
};
capture::GreyImage picture(int width, int height, std::initializer_list<Ink> inks) {
  capture::GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 240)};
  for (const Ink& ink : inks) {
    for (int y = ink.y; y < ink.y + ink.height; ++y) {
      for (int x = ink.x; x < ink.x + ink.width; ++x) image.pixels[std::size_t(y) * width + x] = 20;
    }
  }
  return image;
}

void expectBoxes(const std::vector<LineBox>& got, const std::vector<LineBox>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].left, want[i].left);
    EXPECT_EQ(got[i].top, want[i].top);
    EXPECT_EQ(got[i].right, want[i].right);
    EXPECT_EQ(got[i].bottom, want[i].bottom);
  }
}

TEST(FindTextLines, SplitsTheCharacterLineFromTheNicknameLine) {
  // A small character line on top, a larger nickname below, far apart.
  const auto slot = picture(300, 200, {{100, 20, 100, 20}, {60, 120, 180, 36}});
  expectBoxes(FindTextLines(slot), {{100, 20, 200, 40}, {60, 120, 240, 156}});
}

TEST(FindTextLines, KeepsAccentsAndUnderscoresWithTheirLine) {
  // An accent 5 rows above 36-row capitals, a 3-row underscore 17 rows below them.
  const auto slot = picture(300, 200, {{80, 100, 8, 6}, {60, 111, 100, 36}, {60, 164, 30, 3}});
  expectBoxes(FindTextLines(slot), {{60, 100, 160, 167}});
}

TEST(FindTextLines, IgnoresSpecksAndBlankPictures) {
  expectBoxes(FindTextLines(picture(100, 100, {})), {});
  expectBoxes(FindTextLines(picture(100, 100, {{10, 10, 3, kMinLineHeight - 1}})), {});
  expectBoxes(FindTextLines(capture::GreyImage{}), {});
}

TEST(CutLine, KeepsThePicturesOwnMarginAndLightGroundBeyondIt) {
  // A faint underscore (level 200) just below the ink box, and the box at the left edge.
  auto slot = picture(50, 50, {{0, 20, 10, 10}});
  for (int x = 0; x < 10; ++x) slot.pixels[std::size_t(31) * 50 + x] = 200;
  const auto line = CutLine(slot, {0, 20, 10, 30}, 0.2);
  EXPECT_EQ(line.width, 14);
  EXPECT_EQ(line.height, 14);
  EXPECT_EQ(line.at(0, 5), 255);   // beyond the left edge
  EXPECT_EQ(line.at(2, 2), 20);    // the box
  EXPECT_EQ(line.at(2, 0), 240);   // the picture's ground above it
  EXPECT_EQ(line.at(5, 13), 200);  // the underscore below it
}

TEST(CountStackedMarks, CountsSmallPiecesAboveAnotherPiece) {
  const struct {
    const char* what;
    capture::GreyImage line;
    int marks;
  } cases[] = {
      {"a letter alone", picture(60, 40, {{10, 5, 8, 30}}), 0},
      {"a dot above a stem", picture(60, 40, {{10, 2, 8, 6}, {10, 12, 8, 26}}), 1},
      {"two dots above one letter", picture(60, 40, {{8, 2, 5, 5}, {18, 2, 5, 5}, {6, 12, 20, 26}}), 2},
      {"a dot beside, not above", picture(60, 40, {{40, 2, 6, 6}, {10, 12, 8, 26}}), 0},
      // A tall piece above another is a line of its own, not a mark.
      {"a tall piece above", picture(60, 80, {{10, 2, 8, 30}, {10, 40, 8, 30}}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountStackedMarks(c.line), c.marks) << c.what;
}

TEST(MarksOf, CountsTheMarksPlainCharactersDraw) {
  EXPECT_EQ(MarksOf("Jose"), 0);
  EXPECT_EQ(MarksOf("Nino:j=i"), 5);
  EXPECT_EQ(MarksOf("NINJA"), 0);  // capitals have no dots
}

}  // namespace
}  // namespace quelbo::ocr
