// The rules a match save must keep before anything is stored.
#pragma once

#include "common/error.hpp"
#include "protocol/records.hpp"

namespace quelbo::service {

inline constexpr size_t kMaxSurvivors = 4;
inline constexpr size_t kMaxCommentCharacters = 500;

// Checks the party, the killer and every review (nickname, rating 1 to 5, role, that
// the nickname is in that role in this match and reviewed once, tags from the role's
// vocabulary, comment length). Fails with ErrorKind::invalidInput and a short message
// that names the offending entry.
Status ValidateSaveGame(const protocol::SaveGameRequest& game);

// True when tags is empty or identifiers of the role's vocabulary joined by ",":
// 1 to 11 for "survivor", 12 to 16 for "killer".
bool ValidTags(std::string_view tags, std::string_view role);

}  // namespace quelbo::service
