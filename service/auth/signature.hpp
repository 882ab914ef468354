// Checks of the signed request headers: identity formats, the clock window and the
// Ed25519 signature over the timestamp text followed by the exact body bytes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::service::auth {

// How far a request's timestamp may be from the server clock, either way. A signature
// is remembered this long after its timestamp so that a replay is refused.
inline constexpr std::chrono::seconds kTimestampWindow{300};

// The four identity headers as received; an empty view is a missing header.
struct SignedHeaders {
  std::string_view hardwareId;  // X-Hardware-ID
  std::string_view publicKey;   // X-Public-Key
  std::string_view timestamp;   // X-Timestamp
  std::string_view signature;   // X-Signature
};

// Returns the request's signing time when every header is well-formed, the time is
// within kTimestampWindow of now and the signature verifies with the sent public key.
// Otherwise fails with ErrorKind::unauthenticated and a short message naming the fault.
Result<std::chrono::sys_seconds> VerifySignature(const SignedHeaders& headers, std::string_view body,
                                                 std::chrono::sys_seconds now);

// True when text is exactly `digits` characters of 0-9 and a-f.
bool IsLowerHex(std::string_view text, size_t digits);

// Names one signed request for replay refusal: the signature together with the method
// and target, because the signature alone covers neither (two different GETs in the
// same second carry the same signature).
std::string RequestKey(std::string_view signature, std::string_view method, std::string_view target);

}  // namespace quelbo::service::auth
