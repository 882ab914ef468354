// Plain GET requests for the update check and the download, on libcurl: redirects
// followed (http and https only), certificates verified, every wait bounded.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::updater::http {

struct Limits {
  std::chrono::milliseconds connectTimeout;
  // The whole request, or none: a download may take as long as it keeps flowing.
  std::optional<std::chrono::milliseconds> totalTimeout;
  // Fails once the body arrives slower than kSlowBytesPerSecond for this long.
  std::chrono::milliseconds stallTimeout;
};

inline constexpr long kSlowBytesPerSecond = 1024;

// Receives the body of a 200 answer piece by piece; an error stops the transfer.
using BodySink = std::function<Status(std::string_view chunk)>;

// Sends the GET and returns the final status code. The sink sees the body only when the
// status is 200; other answers are not read. Errors: the transport's failure (text from
// libcurl, kind timeout when a limit ran out), or the sink's own error unchanged.
Result<long> Get(const std::string& address, const Limits& limits, const BodySink& sink);

}  // namespace quelbo::updater::http
