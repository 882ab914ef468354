/*
 * Gives FrontendPlayer a flattened JSON form: one object holding the PlayerInfo keys followed by
 * the slot's own two keys.
 */
#include "backend/db/records.hpp"

namespace quelbo::db {
namespace {

// The slot's own keys of a FrontendPlayer, beside the flattened PlayerInfo keys.
struct SlotFields {
  std::string Character;
  bool IsAnonymous = false;
};

}  // namespace
}  // namespace quelbo::db

namespace quelbo::json {

template <>
struct Fields<db::SlotFields> {
  static constexpr auto kList =
      std::tuple{Field{"character", &db::SlotFields::Character}, Field{"is_anonymous", &db::SlotFields::IsAnonymous}};
};

Value Codec<db::FrontendPlayer>::Encode(const db::FrontendPlayer& value) {
  Value object = ToValue(value.Player);
  // The slot's keys are merged into the player's object, after the player's own keys.
  object.update(ToValue(db::SlotFields{value.Character, value.IsAnonymous}));
  return object;
}

Status Codec<db::FrontendPlayer>::Decode(const Value& json, db::FrontendPlayer& out) {
  db::SlotFields slot;
  // Both decodes read the same object; each picks out only its own keys and ignores the rest, so
  // their order does not matter.
  TRY(FromValue(json, out.Player));
  TRY(FromValue(json, slot));
  out.Character = std::move(slot.Character);
  out.IsAnonymous = slot.IsAnonymous;
  return {};
}

}  // namespace quelbo::json
