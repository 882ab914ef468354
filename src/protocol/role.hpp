// The role a review judges a player in. On the wire it is the text "killer" or
// "survivor"; "" (or a missing role) is none.
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quelbo::protocol {

enum class ReviewRole {
  none,  // no role given, or one that is neither name: the service refuses such a review
  killer,
  survivor,
};

// "killer", "survivor", or "" for none.
std::string_view RoleName(ReviewRole role);
// The role with exactly this name; none for any other text, so that the service's own
// validation refuses it with its readable message.
ReviewRole RoleNamed(std::string_view name);

}  // namespace quelbo::protocol

// A string on the wire; another JSON type fails with "expected a string, got ...".
template <>
struct quelbo::json::Codec<quelbo::protocol::ReviewRole> {
  static Value Encode(quelbo::protocol::ReviewRole role);
  static Status Decode(const Value& json, quelbo::protocol::ReviewRole& out);
};
