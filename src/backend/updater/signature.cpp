/*
 * Checks a detached Ed25519 signature given as hex, and answers false rather than failing on any
 * malformed input.
 */
#include "backend/updater/signature.hpp"

#include <sodium.h>

#include <array>
#include <optional>

namespace quelbo::updater {
namespace {

template <size_t N>
std::optional<std::array<unsigned char, N>> fromHex(std::string_view hex) {
  std::array<unsigned char, N> bytes{};
  size_t length = 0;
  // Rejecting the wrong length first means that 127 or 129 digits never reach the decoder.
  if (hex.size() != N * 2) return std::nullopt;
  // With no characters to ignore, decoding stops at the first non-hex character. The length check
  // rejects such a partial result.
  if (sodium_hex2bin(bytes.data(), N, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 || length != N) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

bool VerifySignature(std::string_view message, std::string_view signatureHex, std::string_view publicKeyHex) {
  // Initialisation failure also yields false.
  if (sodium_init() < 0) return false;
  auto signature = fromHex<crypto_sign_BYTES>(signatureHex);
  auto publicKey = fromHex<crypto_sign_PUBLICKEYBYTES>(publicKeyHex);
  if (!signature || !publicKey) return false;
  return crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), publicKey->data()) == 0;
}

}  // namespace quelbo::updater
