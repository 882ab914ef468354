#include "backend/updater/signature.hpp"

#include <sodium.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace quelbo::updater {
namespace {

template <size_t N>
std::optional<std::array<unsigned char, N>> fromHex(std::string_view hex) {
  std::array<unsigned char, N> bytes{};
  size_t length = 0;
  if (hex.size() != N * 2) return std::nullopt;
  if (sodium_hex2bin(bytes.data(), N, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 || length != N) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

bool VerifyFileSignature(const std::filesystem::path& file, std::string_view signatureHex,
                         std::string_view publicKeyHex) {
  if (sodium_init() < 0) return false;
  auto signature = fromHex<crypto_sign_BYTES>(signatureHex);
  auto publicKey = fromHex<crypto_sign_PUBLICKEYBYTES>(publicKeyHex);
  if (!signature || !publicKey) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return crypto_sign_verify_detached(signature->data(), bytes.data(), bytes.size(), publicKey->data()) == 0;
}

}  // namespace quelbo::updater
