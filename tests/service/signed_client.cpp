/*
 * Builds and sends signed requests with cpp-httplib. Device::Generate makes a libsodium Ed25519
 * key pair and a random hardware id, both in lower-case hex. Sign forms the version 1 or 2
 * message, signs it with the device's secret key and fills the identity headers.
 * ServiceClient::Send then moves Content-Type out of the header map into httplib's own argument
 * and dispatches GET or POST; transport failures become errors instead of replies.
 */
#include "service/signed_client.hpp"

#include <sodium.h>

#include <chrono>

namespace quelbo::testing {
namespace {

// One extra byte holds the NUL that sodium_bin2hex writes; pop_back drops it afterwards.
std::string toHex(const unsigned char* bytes, size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

// A failed httplib::Result carries no response, so its error code becomes the failure text in
// place of a status.
Result<Reply> toReply(const httplib::Result& result) {
  if (!result) return Fail("request failed: " + httplib::to_string(result.error()));
  return Reply{result->status, result->body, result->headers};
}

}  // namespace

Device Device::Generate() {
  // libsodium must be initialised before keys or random bytes are made. This function has no way
  // to report failure, so it aborts the process.
  if (sodium_init() < 0) std::abort();
  Device device;
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(publicKey, device.secretKey.data());
  // 32 random bytes become the 64 hex digits the service requires of a hardware id.
  unsigned char hardware[32];
  randombytes_buf(hardware, sizeof hardware);
  device.publicKey = toHex(publicKey, sizeof publicKey);
  device.hardwareId = toHex(hardware, sizeof hardware);
  return device;
}

std::string Device::Sign(std::string_view message) const {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secretKey.data());
  return toHex(signature, sizeof signature);
}

SignedRequest Sign(const Device& device, std::string method, std::string target, std::string body,
                   SignOptions options) {
  // A fixed unixSeconds lets tests send stale or future timestamps; otherwise the current system
  // time in whole seconds is used.
  int64_t now = options.unixSeconds.value_or(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  std::string timestamp = std::to_string(now);
  std::string message = timestamp + body;
  // For example, a POST to /api/players with body {} at 1800000000 signs "1800000000{}" under
  // version 1. Under version 2 it signs "POST /api/players", a newline, "1800000000", a newline,
  // then "{}".
  if (options.version == 2) message = method + " " + target + "\n" + timestamp + "\n" + body;
  SignedRequest request{std::move(method), std::move(target), std::move(body), {}};
  request.headers = {{"Content-Type", "application/json"},
                     {"X-Hardware-Id", device.hardwareId},
                     {"X-Public-Key", device.publicKey},
                     {"X-Timestamp", timestamp},
                     {"X-Signature", device.Sign(message)}};
  // No version header is sent for version 1, since the verifier reads an absent version as 1.
  if (options.version != 1) request.headers["X-Signature-Version"] = std::to_string(options.version);
  return request;
}

ServiceClient::ServiceClient(int port) : m_client("127.0.0.1", port) {
  m_client.set_keep_alive(true);
  m_client.set_tcp_nodelay(true);  // as libcurl does; otherwise a POST waits on delayed ACKs
  m_client.set_read_timeout(std::chrono::seconds(30));
}

// TLS form: the server certificate must check out against the given CA file, or requests fail.
ServiceClient::ServiceClient(const std::string& schemeHostPort, const std::string& caCertificate)
    : m_client(schemeHostPort) {
  m_client.set_keep_alive(true);
  m_client.set_tcp_nodelay(true);
  m_client.set_read_timeout(std::chrono::seconds(30));
  m_client.set_ca_cert_path(caCertificate.c_str());
  m_client.enable_server_certificate_verification(true);
}

Result<Reply> ServiceClient::Send(const SignedRequest& request) {
  httplib::Headers headers;
  std::string contentType = "application/json";
  for (const auto& [name, value] : request.headers) {
    // httplib takes the content type as a separate Post argument, so it is pulled out of the map
    // instead of sent twice. It defaults to JSON, and a GET drops it.
    if (name == "Content-Type") {
      contentType = value;
    } else {
      headers.emplace(name, value);
    }
  }
  if (request.method == "GET") return toReply(m_client.Get(request.target, headers));
  if (request.method == "POST") return toReply(m_client.Post(request.target, headers, request.body, contentType));
  // Any method other than GET or POST fails here without sending anything.
  return Fail("unsupported method " + request.method);
}

Result<Reply> ServiceClient::Get(const std::string& target) { return toReply(m_client.Get(target)); }

}  // namespace quelbo::testing
