// Release versions: dot-separated whole numbers such as "1.0.26", ordered number by number
// (so "1.0.9" comes before "1.0.26"). A missing number counts as 0: "1.1" is "1.1.0".
#pragma once

#include <string_view>

#include "common/error.hpp"

namespace quelbo::updater {

// Whether `candidate` is a later version than `running`. Fails, naming the text, when
// either is not a version: empty, a part that is empty, not digits or over 9 digits.
Result<bool> IsNewerVersion(std::string_view candidate, std::string_view running);

}  // namespace quelbo::updater
