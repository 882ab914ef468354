// The OCR text cleaning. Input: raw engine text. Besides crashes it checks that what
// comes out is valid UTF-8, holds only the characters the filters keep (the character
// name without digits) and has no white space at either end.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "backend/ocr/result.hpp"
#include "common/text.hpp"

namespace {

using namespace quelbo;

void require(bool holds) {
  if (!holds) std::abort();
}

void checkField(const std::string& field, bool digitsAllowed) {
  require(text::TrimSpace(field).size() == field.size());
  for (size_t at = 0; at < field.size();) {
    text::Rune rune = text::DecodeAt(field, at);
    require(rune.codepoint >= 0);
    require(rune.codepoint != '`' && (digitsAllowed || rune.codepoint < '0' || rune.codepoint > '9'));
    at += static_cast<size_t>(rune.length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  std::vector<ocr::OCRResult> results = {ocr::cleanText(raw)};
  checkField(results[0].Character, false);
  checkField(results[0].Nickname, true);
  ocr::NormalizeResults(results);
  return 0;
}
