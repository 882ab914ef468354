// The cryptographic primitives of the device identity, on libsodium: Ed25519 keys and
// signatures, SHA-256 and lower-case hex. Pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::security {

// An Ed25519 signing key laid out as the 32-byte seed (RFC 8032's private key) followed
// by the 32-byte public key.
using SigningKey = std::array<uint8_t, 64>;
using VerifyKey = std::array<uint8_t, 32>;

// Lower-case hex digits, high half-byte first, no separators.
std::string ToHex(std::span<const uint8_t> bytes);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// A new signing key from the system's secure random source.
Result<SigningKey> GenerateSigningKey();

// The signing key whose seed is `seed`.
Result<SigningKey> SigningKeyFromSeed(std::span<const uint8_t, 32> seed);

// The public half of a signing key: its last 32 bytes, as stored.
VerifyKey PublicHalf(const SigningKey& key);

// The pure Ed25519 signature (RFC 8032, no pre-hash, no context) of `timestamp`
// immediately followed by `body`, as 128 lower-case hex digits. Deterministic.
Result<std::string> SignMessage(const SigningKey& key, std::string_view timestamp, std::string_view body);

// The signature of a whole request, the form sent with "X-Signature-Version: 2": of
// "METHOD TARGET\nTIMESTAMP\nBODY", TARGET being the path and query exactly as on the
// request line, so that the service refuses it for any other method, path or query.
Result<std::string> SignRequest(const SigningKey& key, std::string_view method, std::string_view target,
                                std::string_view timestamp, std::string_view body);

}  // namespace quelbo::security
