// HTTP and HTTPS requests: the one way the program talks to web servers (the review
// service, the update feed and its downloads). Every request follows redirects (http and
// https only, at most 10), verifies certificates, accepts compressed bodies, names itself
// "quelbo/<version>" and is bounded in time by its Limits. On Linux this is libcurl.
//
// Errors: `invalid method "..."`; `parse "<address>": <why>` for an address that does not
// parse; `<METHOD> "<address>": <why>` for a failed transfer, of kind timeout when a time
// limit ran out and unavailable when the host could not be resolved or reached, and
// `<METHOD> "<address>": answer is larger than N bytes` past Limits::maxBodyBytes. Any
// thread; requests share no state.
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

struct Limits {
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
  // The whole request, or none: a download may take as long as it keeps flowing.
  std::optional<std::chrono::milliseconds> totalTimeout{};
  // Fails once the body has been stalling (see kSlowBytesPerSecond) this long; none: never.
  std::optional<std::chrono::milliseconds> stallTimeout{};
  // The most body bytes read; none: no limit.
  std::optional<size_t> maxBodyBytes{};
};

struct Request {
  std::string method = "GET";          // upper-case letters only
  std::string address{};               // absolute http:// or https:// address
  std::vector<std::string> headers{};  // "Name: value", sent in this order
  std::string body{};                  // sent only when not empty
  Limits limits{};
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
