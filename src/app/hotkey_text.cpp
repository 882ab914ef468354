/*
 * Upper-cases the hotkey text, splits it on '+', trims each part, and folds the known modifier
 * names and any single-byte key into one KeyCombination.
 */
#include "app/hotkey_text.hpp"

#include <string>

#include "common/text.hpp"

namespace quelbo::app {

platform::KeyCombination parseHotkey(std::string_view text) {
  const std::string upper = text::ToUpper(text);
  platform::KeyCombination combination;
  size_t start = 0;
  // The `<=` makes the loop read the part after the last '+', or the whole text when there is
  // none. An empty trailing part, as in "Alt+", matches nothing. Once no '+' remains, end is
  // size(), so start moves past size() and the loop stops.
  while (start <= upper.size()) {
    size_t end = upper.find('+', start);
    if (end == std::string::npos) end = upper.size();
    const std::string_view part = text::TrimSpace(std::string_view(upper).substr(start, end - start));
    if (part == "ALT") {
      combination.modifiers |= platform::kModAlt;
    } else if (part == "WIN") {
      combination.modifiers |= platform::kModWin;
    } else if (part == "CTRL") {
      combination.modifiers |= platform::kModControl;
    } else if (part == "SHIFT") {
      combination.modifiers |= platform::kModShift;
    } else if (part.size() == 1) {
      // Casting through unsigned char keeps bytes above 127 from becoming negative key codes. For
      // example, "ctrl+n" gives 'N', which is 78.
      combination.virtualKey = static_cast<unsigned char>(part[0]);
    }
    start = end + 1;
  }
  return combination;
}

}  // namespace quelbo::app
