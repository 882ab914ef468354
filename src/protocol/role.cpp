/*
 * Maps ReviewRole to and from its wire name and plugs that mapping into the JSON codec.
 */
#include "protocol/role.hpp"

namespace quelbo::protocol {

std::string_view RoleName(ReviewRole role) {
  switch (role) {
    case ReviewRole::killer: return "killer";
    case ReviewRole::survivor: return "survivor";
    // none, like any value outside the enumerators, leaves the switch and gets the empty name.
    case ReviewRole::none: break;
  }
  return "";
}

ReviewRole RoleNamed(std::string_view name) {
  // The match is exact and case-sensitive, so "Killer" or " killer" give none.
  for (ReviewRole role : {ReviewRole::killer, ReviewRole::survivor}) {
    if (name == RoleName(role)) return role;
  }
  return ReviewRole::none;
}

}  // namespace quelbo::protocol

namespace quelbo::json {

Value Codec<protocol::ReviewRole>::Encode(protocol::ReviewRole role) {
  return Value(std::string(protocol::RoleName(role)));
}

Status Codec<protocol::ReviewRole>::Decode(const Value& json, protocol::ReviewRole& out) {
  if (!json.is_string()) return detail::typeError("a string", json);
  // Any string decodes successfully; an unknown name becomes none rather than a decode error.
  out = protocol::RoleNamed(json.get_ref<const std::string&>());
  return {};
}

}  // namespace quelbo::json
