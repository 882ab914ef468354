// The rules a match save must keep before anything is stored.
#pragma once

#include "common/error.hpp"
#include "protocol/records.hpp"

namespace quelbo::service {

inline constexpr size_t kMaxSurvivors = 4;
inline constexpr size_t kMaxCommentCharacters = 500;

// Checks the party, the killer, the saver's own nickname and every review (nickname,
// rating 1 to 5, role, that the nickname is in that role in this match and reviewed
// once, tags from the role's vocabulary, comment length). Nicknames hold no control
// characters; comments none but line feeds and tabs. Fails with
// ErrorKind::invalidInput and a short message that names the offending entry.
Status ValidateSaveGame(const protocol::SaveGameRequest& game);

// True when text holds a control character (U+0000-U+001F, U+007F-U+009F) other than
// those in `allowed`. Text is valid UTF-8.
bool HasControlCharacter(std::string_view text, std::string_view allowed = {});

// True for a nickname a save may store: not empty, within the byte limit, no control
// characters. A look-up of any other nickname finds nothing.
bool IsStorableNickname(std::string_view nickname);

// True when tags is empty or identifiers of the role's vocabulary, each once, joined by
// ",": 1 to 11 for "survivor", 12 to 16 for "killer".
bool ValidTags(std::string_view tags, std::string_view role);

}  // namespace quelbo::service
