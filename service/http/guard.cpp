/*
 * Checks a request head against the body rules before any body is read, returning the status and
 * message to refuse with, or nullopt. The tests run in order: any Transfer-Encoding, any
 * Content-Encoding other than identity, the count of Content-Length headers, and finally the
 * length's syntax, whether the method may have a body, and the size limit.
 */
#include "http/guard.hpp"

#include <fmt/format.h>

#include <charconv>

namespace quelbo::service::http {
namespace {

// The methods whose bodies cpp-httplib reads before routing.
bool readsBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

std::optional<uint64_t> parseLength(std::string_view text) {
  uint64_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  // At least one digit and nothing else. For example, "10 " stops before the space and is refused,
  // and a value beyond uint64_t gives an error.
  bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digitsOnly || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

}  // namespace

std::optional<Refusal> CheckRequestHead(std::string_view method, const httplib::Headers& headers, size_t maxBodyBytes) {
  // Any Transfer-Encoding value is refused, even when a Content-Length is also present.
  if (headers.count("Transfer-Encoding") > 0) {
    return Refusal{411, "Transfer-Encoding is not accepted: send the body with Content-Length"};
  }
  auto [first, last] = headers.equal_range("Content-Encoding");
  for (auto it = first; it != last; ++it) {
    if (it->second != "identity") return Refusal{415, "Content-Encoding is not accepted: send the body uncompressed"};
  }
  size_t lengths = headers.count("Content-Length");
  if (lengths > 1) return Refusal{400, "more than one Content-Length header"};
  if (lengths == 0) {
    // Methods that read a body must state its length, while GET and the like may omit it.
    if (readsBody(method)) return Refusal{411, "Content-Length required"};
    return std::nullopt;
  }
  auto length = parseLength(headers.find("Content-Length")->second);
  if (!length) return Refusal{400, "malformed Content-Length header"};
  // "Content-Length: 0" is accepted on any method. Only a non-zero length on a method without a
  // body is refused.
  if (*length > 0 && !readsBody(method)) return Refusal{400, fmt::format("a {} request has no body", method)};
  if (*length > maxBodyBytes) {
    // The limit is reported in whole KiB, rounded down. For example, 65536 bytes reads "at most 64
    // KiB".
    return Refusal{413, fmt::format("request body too large (at most {} KiB)", maxBodyBytes / 1024)};
  }
  return std::nullopt;
}

}  // namespace quelbo::service::http
