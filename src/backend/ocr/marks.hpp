// Marks drawn above letters, apart from them: the dots of "i" and "j" and the accents of
// "é", "ü" or "Å"; and marks joined to their letter, which stand out of the line's letters
// ("Å", "Ç"). A recogniser that has no accented letters reads "José" as "Jose"; the marks
// in the picture that its reading does not account for tell that it dropped some.
#pragma once

#include <string_view>
#include <vector>

#include "backend/capture/image.hpp"

namespace quelbo::ocr {

// The pieces of ink of `line` (dark text on a light ground) that are small beside the line
// and sit above another piece, apart from it. Any thread.
int CountStackedMarks(const capture::GreyImage& line);

// Whether a letter of `text` (read on `line`, the middle of each character in `middles`)
// has ink above the line's capitals or below its baseline that it does not draw: a ring or
// an accent joined to a capital ("Å"), a cedilla ("Ç"). Any thread.
bool InkBeyondLetters(const capture::GreyImage& line, std::string_view text, const std::vector<float>& middles);

// How many such pieces `text` draws without any accent: the dots of "i" and "j", the upper
// dots of ":" and ";", the upper bar of "=".
int MarksOf(std::string_view text);

}  // namespace quelbo::ocr
