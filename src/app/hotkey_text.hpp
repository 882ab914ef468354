// The hotkey setting as text ("Alt+N", "ctrl + shift + 5") and the combination it names.
#pragma once

#include <string_view>

#include "platform/hotkey.hpp"

namespace quelbo::app {

// Parts separated by "+", any letter case, white space around a part ignored. ALT, CTRL,
// SHIFT and WIN set their modifier bits; a part of exactly one byte names the key by its
// upper-cased byte value as a virtual-key code (the last such part wins); any other part
// is ignored. virtualKey is 0 when no part names a key: the text is then invalid.
platform::KeyCombination parseHotkey(std::string_view text);

}  // namespace quelbo::app
