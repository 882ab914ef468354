#include "protocol/lookalike.hpp"

#include <unordered_map>

#include "common/text.hpp"

namespace quelbo::protocol {
namespace {

// Each case-folded character whose capital looks like another's (the program reads names
// in capitals), mapped to that group's representative.
int32_t representative(int32_t c) {
  static const std::unordered_map<int32_t, int32_t> kGroups = {
      // digits and signs drawn like letters
      {U'0', U'o'},
      {U'1', U'l'},
      {U'i', U'l'},
      {U'|', U'l'},
      {U'!', U'l'},
      {U'5', U's'},
      {U'8', U'b'},
      {U' ', U'_'},
      {U',', U'.'},
      // Cyrillic letters drawn like Latin ones
      {U'а', U'a'},
      {U'в', U'b'},
      {U'е', U'e'},
      {U'к', U'k'},
      {U'м', U'm'},
      {U'н', U'h'},
      {U'о', U'o'},
      {U'р', U'p'},
      {U'с', U'c'},
      {U'т', U't'},
      {U'у', U'y'},
      {U'х', U'x'},
      {U'і', U'l'},
      {U'ј', U'j'},
      {U'ѕ', U's'},
      // Greek letters drawn like Latin ones
      {U'α', U'a'},
      {U'β', U'b'},
      {U'ε', U'e'},
      {U'ζ', U'z'},
      {U'η', U'h'},
      {U'ι', U'l'},
      {U'κ', U'k'},
      {U'μ', U'm'},
      {U'ν', U'n'},
      {U'ο', U'o'},
      {U'ρ', U'p'},
      {U'τ', U't'},
      {U'υ', U'y'},
      {U'χ', U'x'},
  };
  auto found = kGroups.find(c);
  return found == kGroups.end() ? c : found->second;
}

// `s` with every `from` replaced by `to`, left to right. (Built anew: GCC 12 wrongly warns
// that std::string::replace in place may overlap.)
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0;;) {
    const size_t found = s.find(from, pos);
    out.append(s.substr(pos, found == std::string_view::npos ? std::string_view::npos : found - pos));
    if (found == std::string_view::npos) return out;
    out.append(to);
    pos = found + from.size();
  }
}

}  // namespace

std::string LookalikeKey(std::string_view nickname) {
  const std::string folded = text::ToLower(text::ToUpper(text::WithoutMarks(text::FoldWidth(nickname))));
  std::string key;
  key.reserve(folded.size());
  for (size_t pos = 0; pos < folded.size();) {
    const text::Rune rune = text::DecodeAt(folded, pos);
    text::AppendRune(key, representative(rune.codepoint));
    pos += size_t(rune.length);
  }
  return replaceAll(replaceAll(key, "rn", "m"), "vv", "w");
}

}  // namespace quelbo::protocol
