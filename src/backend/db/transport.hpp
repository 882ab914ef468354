// The signed request transport to the review service: its base address, the start-up
// step that prepares the device keys, and the one routine every service call goes
// through.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::db {

// Overall limit of one request: connecting, redirects and reading the whole body.
inline constexpr std::chrono::seconds kRequestTimeout{10};

// Sets the base address that request paths are appended to: white space trimmed at both
// ends, every trailing "/" removed. Blank text leaves the address as it was. Start-up
// calls it once before any request; the build's default address holds until then.
void SetAPIURL(std::string_view address);
// The current base address.
std::string APIURL();

// Prepares the device keys (security::GetOrGenerateKeys) and returns its error, if any.
Status InitDB();

// Used by this module's operations only. Sends one signed request to base address +
// `path` (query included) and returns the whole body of a 2xx answer. An empty body is
// sent as no body at all. Errors: "failed to get security keys: %w"; the address or
// transport failure naming method and address (ErrorKind::timeout after
// kRequestTimeout); a 403 answer as ErrorKind::banned "Hardware ID banned"; any other
// status as "api error: <status> - <body>". Any thread; requests share no state.
Result<std::string> doRequest(std::string_view method, std::string_view path, std::string_view body);

}  // namespace quelbo::db
