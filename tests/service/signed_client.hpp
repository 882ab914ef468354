// A client of the review service that signs like the desktop program does: Ed25519
// over the X-Timestamp text followed by the exact body (version 1), or over the method,
// target, timestamp and body (version 2, "X-Signature-Version: 2"), with the device's
// identity headers. Requests are built first and sent second, so tests can alter any
// header. The signed forms are written here independently of the service's code.
#pragma once

#include <httplib.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace quelbo::testing {

// One installation: a fresh Ed25519 key pair and a random hardware id.
struct Device {
  std::array<unsigned char, 64> secretKey{};
  std::string publicKey;   // 64 hex digits
  std::string hardwareId;  // 64 hex digits

  static Device Generate();
  // 128 hex digits over the message.
  std::string Sign(std::string_view message) const;
};

struct SignedRequest {
  std::string method;
  std::string target;  // path and query, e.g. "/api/games?page=1&pageSize=10"
  std::string body;
  std::map<std::string, std::string> headers;  // the five headers the program sends
};

struct Reply {
  int status = 0;
  std::string body;
  httplib::Headers headers;
};

struct SignOptions {
  std::optional<int64_t> unixSeconds;  // now when absent
  int version = 1;                     // 2 adds the X-Signature-Version header
};

SignedRequest Sign(const Device& device, std::string method, std::string target, std::string body = {},
                   SignOptions options = {});

// One keep-alive connection to a service on loopback. Not thread-safe: one per thread.
class ServiceClient {
 public:
  explicit ServiceClient(int port);
  // "https://127.0.0.1:PORT" with the server certificate checked against caCertificate.
  ServiceClient(const std::string& schemeHostPort, const std::string& caCertificate);
  Result<Reply> Send(const SignedRequest& request);
  Result<Reply> Get(const std::string& target);  // unsigned

 private:
  httplib::Client m_client;
};

}  // namespace quelbo::testing
