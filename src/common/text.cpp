/*
 * Implements the UTF-8 helpers by decoding one code point at a time with DecodeAt, which turns
 * each invalid byte into code point -1 with length 1, so every loop moves forward by at least one
 * byte. ToUpper and ToLower build new text through mapRunes. TrimSpace returns a view into the
 * input. FoldWidth and Quote copy the original bytes of runes they keep, and each has its own rule
 * for invalid bytes. The character classes rest on utf8proc general categories, and WithoutMarks
 * passes the whole string to utf8proc_map.
 */
#include "common/text.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <utf8proc.h>

namespace quelbo::text {
namespace {

constexpr int32_t kReplacement = 0xFFFD;

// Applies `map` to each valid code point and writes U+FFFD for each invalid byte; the output is
// reserved at the input's size because simple case mapping mostly keeps lengths.
template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    Rune rune = DecodeAt(s, pos);
    AppendRune(out, rune.codepoint < 0 ? kReplacement : map(rune.codepoint));
    pos += static_cast<size_t>(rune.length);
  }
  return out;
}

utf8proc_category_t category(int32_t codepoint) {
  return static_cast<utf8proc_category_t>(utf8proc_category(codepoint));
}

void appendEscaped(std::string& out, int32_t codepoint) {
  switch (codepoint) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (codepoint < ' ' || codepoint == 0x7f) {
    out += fmt::format("\\x{:02x}", codepoint);
  } else if (codepoint < 0x10000) {
    out += fmt::format("\\u{:04x}", codepoint);
  } else {
    out += fmt::format("\\U{:08x}", codepoint);
  }
}

}  // namespace

Rune DecodeAt(std::string_view s, size_t pos) {
  utf8proc_int32_t codepoint = -1;
  auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                 static_cast<utf8proc_ssize_t>(s.size() - pos), &codepoint);
  // A non-positive length is an error from utf8proc; the fallback of length 1 guarantees that
  // callers' loops move forward.
  if (length <= 0 || codepoint < 0) return {-1, 1};
  return {codepoint, static_cast<int>(length)};
}

void AppendRune(std::string& out, int32_t codepoint) {
  utf8proc_uint8_t bytes[4];
  auto length = utf8proc_encode_char(codepoint, bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

bool IsSpace(int32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // U+2000 to U+200A are the fixed-width spaces not listed above.
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsLetter(int32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}

bool IsDecimalDigit(int32_t c) { return category(c) == UTF8PROC_CATEGORY_ND; }

bool IsPrint(int32_t c) {
  // The ASCII space is tested first because its category Zs is rejected below.
  if (c == ' ') return true;
  switch (category(c)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    default: return true;
  }
}

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    Rune rune = DecodeAt(s, begin);
    if (!IsSpace(rune.codepoint)) break;
    begin += static_cast<size_t>(rune.length);
  }
  // end starts at begin, so text of only white space gives an empty view. For "  a b  ", begin is
  // 2 and end ends at 5, after "b", giving "a b".
  size_t end = begin;  // one past the last non-space rune
  for (size_t pos = begin; pos < s.size();) {
    Rune rune = DecodeAt(s, pos);
    pos += static_cast<size_t>(rune.length);
    if (!IsSpace(rune.codepoint)) end = pos;
  }
  return s.substr(begin, end - begin);
}

std::string ToUpper(std::string_view s) {
  return mapRunes(s, [](int32_t c) { return utf8proc_toupper(c); });
}

std::string ToLower(std::string_view s) {
  return mapRunes(s, [](int32_t c) { return utf8proc_tolower(c); });
}

std::string FoldWidth(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    const Rune rune = DecodeAt(s, pos);
    const int32_t c = rune.codepoint;
    if (c >= 0xFF01 && c <= 0xFF5E) {
      // The full-width block follows ASCII order from '!', so U+FF21 gives 0xFF21 - 0xFF01 + 0x21
      // = 0x41, "A".
      out += char(c - 0xFF01 + '!');
    } else if (c == 0x3000) {
      out += ' ';
    } else if (c == 0x3002 || c == 0xFF61) {
      out += '.';
    } else {
      // An invalid byte has length 1, so it is copied through unchanged.
      out.append(s.substr(pos, size_t(rune.length)));
    }
    pos += size_t(rune.length);
  }
  return out;
}

std::string WithoutMarks(std::string_view s) {
  utf8proc_uint8_t* stripped = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), utf8proc_ssize_t(s.size()),
                                   &stripped, utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK));
  // A negative length is a utf8proc error code; the input is then returned as it was.
  if (length < 0) return std::string(s);
  std::string out(reinterpret_cast<const char*>(stripped), size_t(length));
  // utf8proc allocates the result with malloc, so it is released with free after the copy.
  std::free(stripped);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    Rune ra = DecodeAt(a, i);
    Rune rb = DecodeAt(b, j);
    // Either matching lowercase or matching uppercase counts; the two texts advance separately, so
    // the Kelvin sign U+212A (three bytes) equals "k" (one byte) through its lowercase.
    bool same = ra.codepoint == rb.codepoint || (ra.codepoint >= 0 && rb.codepoint >= 0 &&
                                                 (utf8proc_tolower(ra.codepoint) == utf8proc_tolower(rb.codepoint) ||
                                                  utf8proc_toupper(ra.codepoint) == utf8proc_toupper(rb.codepoint)));
    if (!same) return false;
    i += static_cast<size_t>(ra.length);
    j += static_cast<size_t>(rb.length);
  }
  // Both texts must be used up, so a proper prefix is not equal.
  return i == a.size() && j == b.size();
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t pos = 0; pos < s.size();) {
    Rune rune = DecodeAt(s, pos);
    if (rune.codepoint < 0) {
      // An invalid rune has no code point, so its raw byte value is printed.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[pos]));
    } else if (rune.codepoint == '"' || rune.codepoint == '\\') {
      out += '\\';
      out += static_cast<char>(rune.codepoint);
    } else if (IsPrint(rune.codepoint)) {
      out.append(s.substr(pos, static_cast<size_t>(rune.length)));
    } else {
      appendEscaped(out, rune.codepoint);
    }
    pos += static_cast<size_t>(rune.length);
  }
  return out + "\"";
}

}  // namespace quelbo::text
