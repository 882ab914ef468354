// Checks of the signed request headers: identity formats, the clock window and the
// Ed25519 signature. Version 1 signs the timestamp text followed by the exact body
// bytes; version 2 (header "X-Signature-Version: 2") signs the method and request
// target too, so that a signature cannot be carried to another method, path or query.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::service::auth {

// How far a request's timestamp may be from the server clock, either way. A save's
// signature is remembered this long after its timestamp so that a replay is refused.
inline constexpr std::chrono::seconds kTimestampWindow{300};

inline constexpr int kNewestSignatureVersion = 2;

// The identity headers as received; an empty view is a missing header.
struct SignedHeaders {
  std::string_view hardwareId;  // X-Hardware-ID
  std::string_view publicKey;   // X-Public-Key
  std::string_view timestamp;   // X-Timestamp
  std::string_view signature;   // X-Signature
  std::string_view version;     // X-Signature-Version; missing means 1
};

// What a signature is checked against: the request line as sent and the exact body.
struct SignedContent {
  std::string_view method;
  std::string_view target;  // path and query exactly as on the request line
  std::string_view body;
};

// The bytes a signature of `version` covers: version 1 the timestamp followed by the
// body; version 2 "METHOD TARGET\nTIMESTAMP\nBODY".
std::string SignedMessage(int version, const SignedContent& content, std::string_view timestamp);

// Returns the request's signing time when every header is well-formed, the version is
// from oldestVersion to kNewestSignatureVersion, the time is within kTimestampWindow of
// now and the signature verifies with the sent public key. Otherwise fails with
// ErrorKind::unauthenticated and a short message naming the fault.
Result<std::chrono::sys_seconds> VerifySignature(const SignedHeaders& headers, const SignedContent& content,
                                                 std::chrono::sys_seconds now, int oldestVersion = 1);

// True when text is exactly `digits` characters of 0-9 and a-f.
bool IsLowerHex(std::string_view text, size_t digits);

}  // namespace quelbo::service::auth
