// What each operating system implements for platform/http.hpp. Not for callers outside
// that facility.
#pragma once

#include "common/error.hpp"
#include "platform/http.hpp"

namespace quelbo::platform::http::native {

// Sends the request and hands the answer's body to `sink` as it arrives; answers the
// final status. With `okOnly`, only the body of a 200 answer is read.
Result<long> Perform(const Request& request, const BodySink& sink, bool okOnly);

}  // namespace quelbo::platform::http::native
