#include "backend/ocr/characters.hpp"

#include "common/text.hpp"

namespace quelbo::ocr {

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

bool IsAnonymousCharacter(std::string_view character, std::string_view nickname) {
  std::string name = NormalizeForComparison(character);
  return !name.empty() && name == NormalizeForComparison(nickname);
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
