// The rules a request's head must keep before its body is read: the body comes with a
// Content-Length within the limit, uncompressed and unchunked, and only with methods
// whose bodies are read. So the service never decompresses, never reads a body of
// unknown length and never takes a body it would not read as the next request.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace quelbo::service::http {

struct Refusal {
  int status;  // 400, 411, 413 or 415
  std::string message;
};

// nullopt when the head may be served; otherwise the answer to give, after which the
// connection is closed (its body was not read).
std::optional<Refusal> CheckRequestHead(std::string_view method, const httplib::Headers& headers, size_t maxBodyBytes);

}  // namespace quelbo::service::http
