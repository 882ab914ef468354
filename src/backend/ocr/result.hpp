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

// Splits raw engine text into (character, nickname): first and last non-empty lines, each
// filtered to its allowed characters. Prints one "[OCR Debug]" line to standard output.
// Safe from any thread.
OCRResult cleanText(std::string_view raw);

// Trims both fields of every result and upper-cases them (Unicode), in place.
std::vector<OCRResult>& NormalizeResults(std::vector<OCRResult>& results);

}  // namespace quelbo::ocr
