// Character names: the anonymous-player rule and the killer-name table.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quelbo::ocr {

// Trimmed, lower-cased, and reduced to letters and decimal digits.
std::string NormalizeForComparison(std::string_view text);

// True when the nickname is only the character's name (the game shows the name in place
// of an anonymous player's nickname). Never true for a character with no letters or digits.
bool IsAnonymousCharacter(std::string_view character, std::string_view nickname);

// The known character name (a killer's) closest to `name`, upper-cased as the game draws
// it, when at most one letter in five of it differs (insertions, deletions, substitutions;
// letter case ignored); otherwise `name` itself. An engine drops or swaps a letter at the
// slot's edge now and then, and a character's name is only ever one of the game's.
std::string SnapCharacterName(std::string_view name);

// Killer names by language code; "en" is the only key. Built once, read-only.
const std::map<std::string, std::vector<std::string>>& KillerNames();

}  // namespace quelbo::ocr
