// What the ink of each character of a reading tells that the recogniser may have missed.
// Its model weighs a character by its neighbours and reads "Head.On" as "Head.0n", "x1y2"
// as "xly2"; the shape of the character's own ink settles it: the letter O is about as wide
// as it is tall where the digit 0 is narrower, and the digit 1 has a flag where l and I are
// bare bars. Its dictionary has no letters with a stroke across them, which it reads as
// their plain forms ("Søren" as "Soren", "Łukasz" as "tukasz"): the stroke shows in the ink.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backend/capture/image.hpp"

namespace quelbo::ocr {

// `text`, read on `line` (dark text on a light ground) with the middle of each of its
// characters in `middles`, with those characters its ink shows to be another: "0" and "O",
// "1" and "l", "!" and "l", "o" and "ø", "t" or "l" and "ł"; a bar-like character over
// several strokes is one character a stroke. A character whose ink cannot be told from its
// neighbours' stays as read. Any thread.
std::string WithShapesOfInk(const capture::GreyImage& line, std::string_view text, const std::vector<float>& middles);

}  // namespace quelbo::ocr
