#include "backend/ocr/result.hpp"

#include <fmt/format.h>

#include "backend/ocr/characters.hpp"
#include "common/text.hpp"
#include "platform/log.hpp"

namespace quelbo::ocr {
namespace {

// Characters both filters keep: ASCII letters and digits, "_", "-", "'", the Russian
// Cyrillic letters А-я, Ё and ё, and tab, line feed, form feed, carriage return, space.
bool keptByCharacterFilter(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '\'' || (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451 || c == '\t' || c == '\n' || c == '\f' ||
         c == '\r' || c == ' ';
}

// Nicknames keep letters and decimal digits of any script (players' names are written in
// every script), white space, and the punctuation players use; of printable ASCII only "`"
// goes.
bool keptByNicknameFilter(int32_t c) {
  static constexpr std::string_view kPunctuation = "!.,/\\?@#$%^&*()[]{}<>=+|~:;\"_-'";
  return text::IsLetter(c) || text::IsDecimalDigit(c) || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' ||
         (c > 0 && c < 0x80 && kPunctuation.find(static_cast<char>(c)) != std::string_view::npos);
}

template <class Keep>
std::string filter(std::string_view s, Keep keep) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    text::Rune rune = text::DecodeAt(s, pos);
    if (rune.codepoint >= 0 && keep(rune.codepoint)) out.append(s.substr(pos, static_cast<size_t>(rune.length)));
    pos += static_cast<size_t>(rune.length);
  }
  return out;
}

std::vector<std::string_view> nonEmptyLines(std::string_view raw) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= raw.size();) {
    size_t end = raw.find('\n', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = text::TrimSpace(raw.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string withoutAsciiDigits(std::string s) {
  std::erase_if(s, [](char c) { return c >= '0' && c <= '9'; });
  return s;
}

// The result of a character line and a nickname line (full-width forms folded), with the
// debug line that shows `raw`, the engine's text they came from.
OCRResult cleanLines(std::string_view raw, std::string_view character, std::string_view nickname) {
  OCRResult result{
      SnapCharacterName(text::TrimSpace(withoutAsciiDigits(filter(character, keptByCharacterFilter)))),
      std::string(text::TrimSpace(filter(nickname, keptByNicknameFilter))),
  };
  PrintLine(fmt::format("[OCR Debug] Raw: {} | Extracted Char: {}, Name: {}", text::Quote(raw),
                        text::Quote(result.Character), text::Quote(result.Nickname)));
  return result;
}

}  // namespace

OCRResult cleanText(std::string_view raw) {
  const std::string folded = text::FoldWidth(raw);
  std::vector<std::string_view> lines = nonEmptyLines(folded);
  if (lines.empty()) {
    PrintLine("[OCR Debug] Raw text is empty");
    return {};
  }
  return cleanLines(raw, lines.size() == 1 ? std::string_view("Empty") : lines.front(), lines.back());
}

OCRResult CleanLines(std::string_view character, std::string_view nickname) {
  const std::string raw = fmt::format("{}\n{}", character, nickname);
  return cleanLines(raw, text::FoldWidth(character), text::FoldWidth(nickname));
}

std::vector<OCRResult>& NormalizeResults(std::vector<OCRResult>& results) {
  for (OCRResult& result : results) {
    result.Character = text::ToUpper(text::TrimSpace(result.Character));
    result.Nickname = text::ToUpper(text::TrimSpace(result.Nickname));
  }
  return results;
}

}  // namespace quelbo::ocr
