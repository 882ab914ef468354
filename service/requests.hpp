// The bodies of the signed requests as the service reads them: decoded, checked for
// the fields a request of that kind must carry and validated.
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "protocol/records.hpp"

namespace quelbo::service {

inline constexpr size_t kMaxNicknamesPerLookup = 100;

// A look-up body {"nicknames": [...]} of at most kMaxNicknamesPerLookup names. Fails
// with ErrorKind::invalidInput.
Result<protocol::PlayersRequest> DecodeLookup(std::string_view body);

// A match save. Its body must name "survivors", "killer" and "reviews" (an empty party
// [] and null reviews are fine), so that a body of another kind is never stored as an
// empty match; then ValidateSaveGame. Fails with ErrorKind::invalidInput.
Result<protocol::SaveGameRequest> DecodeSaveGame(std::string_view body);

}  // namespace quelbo::service
