// HTTP and HTTPS requests: the one way the program talks to web servers (the review
// service, the update feed and its downloads). Every request verifies certificates,
// accepts compressed bodies, names itself "quelbo/<version>", is bounded in time by its
// Limits and reads at most Limits::maxBodyBytes of a body (counted after decompression).
// Redirects are followed only when the request says so. On Linux this is libcurl.
//
// Errors: `invalid method "..."`; `parse "<address>": <why>` for an address that does not
// parse; `<METHOD> "<address>": <why>` for a failed transfer, of kind timeout when a time
// limit ran out and unavailable when the host could not be resolved or reached,
// `<METHOD> "<address>": answer is larger than N bytes` (kind tooLarge) past
// Limits::maxBodyBytes, and
// `<METHOD> "<address>": redirected to "<target>", ...` for a redirect the request does
// not follow. Any thread; requests share no state.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quelbo::platform::http {

// A body arriving slower than this many bytes per second is stalling.
inline constexpr long kSlowBytesPerSecond = 1024;
// The most body bytes a request reads unless its Limits say otherwise.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{16} << 20;

struct Limits {
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
  // The whole request, or none: a download may take as long as it keeps flowing.
  std::optional<std::chrono::milliseconds> totalTimeout{};
  // Fails once the body has been stalling (see kSlowBytesPerSecond) this long; none: never.
  std::optional<std::chrono::milliseconds> stallTimeout{};
  // The most body bytes read; a longer answer fails without being read to its end.
  size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

enum class Redirects {
  refuse,     // a redirect is an error: headers and body go to the address given, or nowhere
  httpsOnly,  // followed (at most 10) while they lead to https addresses
  follow,     // followed (at most 10) to http and https addresses
};

struct Request {
  std::string method = "GET";          // upper-case letters only
  std::string address{};               // absolute http:// or https:// address
  std::vector<std::string> headers{};  // "Name: value", sent in this order
  std::string body{};                  // sent only when not empty
  Limits limits{};
  Redirects redirects = Redirects::refuse;
};

// The final answer, after redirects.
struct Answer {
  long status = 0;
  std::string body{};
};

// Receives a body piece by piece; an error stops the transfer.
using BodySink = std::function<Status(std::string_view chunk)>;

// Sends the request and reads the answer whole, whatever its status.
Result<Answer> Fetch(const Request& request);

// Sends the request and passes the body of a 200 answer to the sink as it arrives; the
// body of any other answer is not read. Returns the final status; the sink's error comes
// back unchanged.
Result<long> Stream(const Request& request, const BodySink& sink);

}  // namespace quelbo::platform::http
