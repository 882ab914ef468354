/*
 * Wraps libsodium's Ed25519 and SHA-256 calls behind functions that return hex text or a Result.
 * Every function that makes a key or a signature first runs ensureSodium. signBytes is the one
 * signing path; SignMessage and SignRequest only build the bytes it signs. Keys are 64 bytes, the
 * seed followed by the public key, and PublicHalf relies on that layout.
 */
#include "backend/security/crypto.hpp"

#include <sodium.h>

#include <algorithm>

namespace quelbo::security {
namespace {

Status ensureSodium() {
  // sodium_init may be called any number of times, from any thread.
  if (sodium_init() < 0) return Fail("libsodium could not be initialised");
  return {};
}

Result<std::string> signBytes(const SigningKey& key, std::string_view message) {
  TRY(ensureSodium());
  // A detached signature is 64 bytes, which ToHex turns into 128 hex digits.
  std::array<uint8_t, crypto_sign_ed25519_BYTES> signature{};
  // The length output is null because a detached signature always has the fixed size of the array.
  if (crypto_sign_ed25519_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                                   message.size(), key.data()) != 0) {
    return Fail("ed25519 signing failed");
  }
  return ToHex(signature);
}

}  // namespace

std::string ToHex(std::span<const uint8_t> bytes) {
  // The extra byte leaves room for the terminating NUL that sodium_bin2hex writes. For example, 32
  // bytes need a 65-byte buffer, which holds 64 digits after pop_back.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  std::array<uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return ToHex(digest);
}

Result<SigningKey> GenerateSigningKey() {
  TRY(ensureSodium());
  SigningKey key{};
  // libsodium requires somewhere to write the public key. It is then discarded, because the secret
  // key already carries a copy in its last 32 bytes.
  VerifyKey publicKey{};
  if (crypto_sign_ed25519_keypair(publicKey.data(), key.data()) != 0) return Fail("key generation failed");
  return key;
}

Result<SigningKey> SigningKeyFromSeed(std::span<const uint8_t, 32> seed) {
  TRY(ensureSodium());
  SigningKey key{};
  VerifyKey publicKey{};
  if (crypto_sign_ed25519_seed_keypair(publicKey.data(), key.data(), seed.data()) != 0) {
    return Fail("key derivation failed");
  }
  return key;
}

VerifyKey PublicHalf(const SigningKey& key) {
  VerifyKey publicKey{};
  // Bytes 32 to 63 of the key hold the public key.
  std::copy(key.begin() + 32, key.end(), publicKey.begin());
  return publicKey;
}

Result<std::string> SignMessage(const SigningKey& key, std::string_view timestamp, std::string_view body) {
  std::string message;
  message.reserve(timestamp.size() + body.size());
  // Nothing separates the two parts. A timestamp "123" and a body "{}" are signed as the bytes
  // "123{}".
  message.append(timestamp).append(body);
  return signBytes(key, message);
}

Result<std::string> SignRequest(const SigningKey& key, std::string_view method, std::string_view target,
                                std::string_view timestamp, std::string_view body) {
  std::string message;
  // The extra 3 bytes are for the space and the two newlines.
  message.reserve(method.size() + target.size() + timestamp.size() + body.size() + 3);
  // For example, "GET", "/v1/x?a=1", "123" and "{}" give the message "GET /v1/x?a=1\n123\n{}".
  message.append(method).append(" ").append(target).append("\n").append(timestamp).append("\n").append(body);
  return signBytes(key, message);
}

}  // namespace quelbo::security
