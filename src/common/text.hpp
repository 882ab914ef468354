// UTF-8 text helpers on utf8proc: white space, simple case mapping, case-insensitive
// comparison, character classes and Go-style quoting for messages. All are pure and
// safe from any thread. Invalid UTF-8 never crashes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelbo::text {

// One decoded code point: `codepoint` is -1 for a byte that is not valid UTF-8, in which
// case `length` is 1.
struct Rune {
  int32_t codepoint;
  int length;
};

// Decodes the code point starting at byte `pos` of `s` (pos < s.size()).
Rune DecodeAt(std::string_view s, size_t pos);
// Appends the UTF-8 encoding of a valid code point.
void AppendRune(std::string& out, int32_t codepoint);

// Unicode white space (the White_Space property: tab, line feed, vertical tab, form feed,
// carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000).
bool IsSpace(int32_t codepoint);
bool IsLetter(int32_t codepoint);        // general category L
bool IsDecimalDigit(int32_t codepoint);  // general category Nd
// Printable: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(int32_t codepoint);

// Removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s);
// Simple (one-to-one) Unicode case mapping; invalid bytes become U+FFFD.
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// Full-width ASCII forms (U+FF01-U+FF5E) and the ideographic space as their ASCII
// counterparts, and the ideographic full stop (U+3002, U+FF61 half-width) as "."; everything
// else, invalid bytes included, kept. Recognisers trained on Chinese text emit these for
// Latin text.
std::string FoldWidth(std::string_view s);
// The text decomposed (canonical decomposition) without its combining marks: "Crème" is
// "Creme", "Ё" is "Е". Invalid UTF-8 gives the input unchanged.
std::string WithoutMarks(std::string_view s);
// Equal under simple case folding ("Straße" vs "STRASSE" is not; "ПРИВЕТ" vs "привет" is).
bool EqualFold(std::string_view a, std::string_view b);

// Double-quoted text with backslash escapes: \a \b \f \n \r \t \v \\ \" escaped; other
// non-printable or invalid bytes as \xNN, non-printable code points as \uNNNN or
// \UNNNNNNNN; printable Unicode kept as is. This is the "%q" of the program's messages.
std::string Quote(std::string_view s);

}  // namespace quelbo::text
