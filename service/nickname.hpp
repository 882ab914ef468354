// Nickname matching. Players are found without regard to letter case, because the
// OCR upper-cases what it reads while users correct nicknames in mixed case.
#pragma once

#include <string>
#include <string_view>

#include "common/text.hpp"

namespace quelbo::service {

// The key a nickname is stored and found under: upper-cased then lower-cased, so that
// letters with several lower-case forms (Greek final sigma) meet in one.
inline std::string NicknameKey(std::string_view nickname) { return text::ToLower(text::ToUpper(nickname)); }

// The longest nickname the service stores, in bytes.
inline constexpr size_t kMaxNicknameBytes = 64;

}  // namespace quelbo::service
