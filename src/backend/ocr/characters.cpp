/*
 * Compares and snaps character names read from a slot. NormalizeForComparison reduces text to
 * lower-cased letters and digits, and IsAnonymousCharacter compares a slot's character name with
 * its nickname in that form. SnapCharacterName measures the code-point edit distance from the
 * upper-cased reading to each name in the "en" list of KillerNames and returns the nearest name
 * that is close enough. The name table is a function-local static, built on the first call and
 * then only read.
 */
#include "backend/ocr/characters.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace quelbo::ocr {

// Trimming and lower-casing come before the filter, so `pos` indexes into `lower`. For example "
// Ghost-Face 2" becomes "ghostface2".
std::string NormalizeForComparison(std::string_view input) {
  std::string lower = text::ToLower(text::TrimSpace(input));
  std::string out;
  for (size_t pos = 0; pos < lower.size();) {
    text::Rune rune = text::DecodeAt(lower, pos);
    if (text::IsLetter(rune.codepoint) || text::IsDecimalDigit(rune.codepoint)) {
      out.append(lower, pos, static_cast<size_t>(rune.length));
    }
    pos += static_cast<size_t>(rune.length);
  }
  return out;
}

// Both sides go through the same normalisation, so "Dark Lord" and "darklord!" match.
bool IsAnonymousCharacter(std::string_view character, std::string_view nickname) {
  std::string name = NormalizeForComparison(character);
  return !name.empty() && name == NormalizeForComparison(nickname);
}

namespace {

// Edits (insertions, deletions, substitutions of code points) that turn `a` into `b`.
size_t editDistance(const std::u32string& a, const std::u32string& b) {
  // Single-row Levenshtein: after pass i, row[j] is the distance from the first i code points of
  // `a` to the first j of `b`. `diagonal` saves the previous row's row[j-1] before it is
  // overwritten. For example, "NURS" to "NURSE" is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitution});
    }
  }
  return row[b.size()];
}

// Decoded so that a multi-byte letter counts as one edit, not one per byte.
std::u32string codepoints(std::string_view s) {
  std::u32string out;
  for (size_t pos = 0; pos < s.size();) {
    text::Rune rune = text::DecodeAt(s, pos);
    out += char32_t(rune.codepoint);
    pos += static_cast<size_t>(rune.length);
  }
  return out;
}

}  // namespace

// An exact match returns the input as given, not upper-cased. Otherwise the first name with the
// smallest distance wins, provided that distance times 5 is at most the name's length. For
// example, "NURS" is 1 edit from "NURSE", and 5 ≤ 5, so it snaps to "NURSE". "HG" is 1 edit from
// "HAG", but 5 > 3, so "HG" is kept.
std::string SnapCharacterName(std::string_view name) {
  const std::u32string read = codepoints(text::ToUpper(name));
  const std::string* closest = nullptr;
  size_t best = read.size() + 1;
  for (const std::string& known : KillerNames().at("en")) {
    const std::string upper = text::ToUpper(known);
    const size_t distance = editDistance(read, codepoints(upper));
    if (distance == 0) return std::string(name);
    // The strict < keeps the earlier name in the list on a tie.
    if (distance < best && distance * 5 <= upper.size()) best = distance, closest = &known;
  }
  return closest ? text::ToUpper(*closest) : std::string(name);
}

const std::map<std::string, std::vector<std::string>>& KillerNames() {
  static const std::map<std::string, std::vector<std::string>> kNames = {
      {"en", {"Animatronic",    "Artist",       "Blight",     "Cannibal", "Cenobite",   "Clown",       "Dark Lord",
              "Dracula",        "Deathslinger", "Demogorgon", "Doctor",   "Dredge",     "Executioner", "First",
              "Ghost Face",     "Ghoul",        "Good Guy",   "Hag",      "Hillbilly",  "Houndmaster", "Huntress",
              "Knight",         "Krasue",       "Legion",     "Lich",     "Mastermind", "Nemesis",     "Nightmare",
              "Nurse",          "Oni",          "Onryo",      "Pig",      "Plague",     "Shape",       "Singularity",
              "Skull Merchant", "Slasher",      "Spirit",     "Trapper",  "Trickster",  "Twins",       "Unknown",
              "Wraith",         "Xenomorph"}},
  };
  return kNames;
}

}  // namespace quelbo::ocr
