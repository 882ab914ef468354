/*
 * Builds the release manifest text and hashes bytes with libsodium's incremental SHA-256. A Sha256
 * takes any number of Add calls and then one FinishHex, and Sha256OfFile streams a file through it
 * in 64 KiB pieces.
 */
#include "protocol/release.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <fstream>

namespace quelbo::protocol {

std::string ReleaseManifest(std::string_view version, std::string_view sha256Hex) {
  return fmt::format("quelbo release\nversion {}\nsha256 {}\n", version, sha256Hex);
}

Sha256::Sha256() { crypto_hash_sha256_init(&m_state); }

void Sha256::Add(std::string_view bytes) {
  crypto_hash_sha256_update(&m_state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Sha256::FinishHex() {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&m_state, digest.data());
  // Two digits per byte plus the NUL that sodium_bin2hex writes, which pop_back then drops: 32
  // digest bytes give 64 characters.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

Result<std::string> Sha256OfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(fmt::format("failed to read {}", file.string()));
  Sha256 hash;
  std::array<char, 1 << 16> buffer{};
  // The loop also runs when a read hits end of file with some bytes read, so the last partial
  // piece is hashed. For example, a 100 KiB file gives one 65536-byte piece and one 36864-byte
  // piece.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    hash.Add(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
  }
  if (in.bad()) return Fail(fmt::format("failed to read {}", file.string()));
  return hash.FinishHex();
}

}  // namespace quelbo::protocol
