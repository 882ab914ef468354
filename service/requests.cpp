/*
 * Turns request bodies into protocol records: parse the JSON, decode it into the record type, then
 * check what decoding does not. Parse and decode errors are wrapped as invalid input.
 */
#include "requests.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "validate.hpp"

namespace quelbo::service {
namespace {

// These keys are looked for in the parsed JSON itself, because the decoded record cannot tell an
// absent field from an empty one.
constexpr std::string_view kSaveFields[] = {"survivors", "killer", "reviews"};

std::unexpected<Error> invalidBody(Error cause) {
  return std::unexpected(Error::Wrap("invalid request body", std::move(cause), ErrorKind::invalidInput));
}

// Keys are matched without regard to letter case, as decoding does.
bool hasKey(const json::Value& object, std::string_view name) {
  for (const auto& [key, value] : object.items()) {
    if (text::EqualFold(key, name)) return true;
  }
  return false;
}

template <class T>
Result<T> decode(const json::Value& value) {
  // Value-initialised, so fields that the JSON leaves out keep their defaults.
  T out{};
  if (auto status = json::FromValue(value, out); !status) return invalidBody(std::move(status).error());
  return out;
}

}  // namespace

Result<protocol::PlayersRequest> DecodeLookup(std::string_view body) {
  auto value = json::Parse(body);
  if (!value) return invalidBody(std::move(value).error());
  TRY_ASSIGN(auto lookup, decode<protocol::PlayersRequest>(*value));
  // The count is checked after decoding, so a list of 101 nicknames is refused as a whole.
  if (lookup.Nicknames.size() > kMaxNicknamesPerLookup) {
    return Fail(fmt::format("too many nicknames: {} (at most {})", lookup.Nicknames.size(), kMaxNicknamesPerLookup),
                ErrorKind::invalidInput);
  }
  return lookup;
}

Result<protocol::SaveGameRequest> DecodeSaveGame(std::string_view body) {
  auto value = json::Parse(body);
  if (!value) return invalidBody(std::move(value).error());
  TRY_ASSIGN(auto game, decode<protocol::SaveGameRequest>(*value));
  for (std::string_view field : kSaveFields) {
    if (!hasKey(*value, field)) return invalidBody(Error(fmt::format("missing \"{}\"", field)));
  }
  TRY(ValidateSaveGame(game));
  return game;
}

}  // namespace quelbo::service
