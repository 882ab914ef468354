// Turning an engine's raw text into a character name and a nickname.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelbo::ocr {

// What one player zone reads: the character's name and the player's nickname. Character is
// empty when nothing was read and the marker "Empty" (any letter case) when only one line was.
struct OCRResult {
  std::string Character;
  std::string Nickname;
};

// Splits raw engine text into (character, nickname): first and last non-empty lines after
// full-width forms are folded to ASCII (text::FoldWidth), each filtered to its allowed
// characters, the character's name snapped to a known one when close
// (SnapCharacterName). Prints one "[OCR Debug]" line to standard output. Safe from any
// thread.
OCRResult cleanText(std::string_view raw);

// The same cleaning for an engine that reads the two lines apart: an empty line stays an
// empty field. Prints one "[OCR Debug]" line. Safe from any thread.
OCRResult CleanLines(std::string_view character, std::string_view nickname);

// Trims both fields of every result and upper-cases them (Unicode), in place.
std::vector<OCRResult>& NormalizeResults(std::vector<OCRResult>& results);

}  // namespace quelbo::ocr
