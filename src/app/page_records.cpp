/*
 * Encodes a FrontendPlayer as one flat JSON object by merging the PlayerInfo object with a
 * two-field slot object. It decodes by reading that same object twice, once as each part.
 */
#include "app/page_records.hpp"

namespace quelbo::app {
namespace {

// The slot's own keys of a FrontendPlayer, beside the flattened PlayerInfo keys.
struct SlotFields {
  std::string Character;
  bool IsAnonymous = false;
};

}  // namespace
}  // namespace quelbo::app

namespace quelbo::json {

template <>
struct Fields<app::SlotFields> {
  static constexpr auto kList =
      std::tuple{Field{"character", &app::SlotFields::Character}, Field{"is_anonymous", &app::SlotFields::IsAnonymous}};
};

Value Codec<app::FrontendPlayer>::Encode(const app::FrontendPlayer& value) {
  Value object = ToValue(value.Player);
  object.update(ToValue(app::SlotFields{value.Character, value.IsAnonymous}));
  return object;
}

Status Codec<app::FrontendPlayer>::Decode(const Value& json, app::FrontendPlayer& out) {
  app::SlotFields slot;
  // Player is decoded first. If the slot decode then fails, out keeps the new Player but its slot
  // fields are left as they were.
  TRY(FromValue(json, out.Player));
  TRY(FromValue(json, slot));
  out.Character = std::move(slot.Character);
  out.IsAnonymous = slot.IsAnonymous;
  return {};
}

}  // namespace quelbo::json
