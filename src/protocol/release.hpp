// What the release signer signs: a short manifest naming a release's version and the
// SHA-256 of its executable. The signer, the service that publishes the release and the
// desktop program that installs it all build the same text from these two values.
#pragma once

#include <sodium/crypto_hash_sha256.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::protocol {

// "quelbo release\nversion <version>\nsha256 <64 lower-case hex digits>\n". The first line
// keeps a manifest signature from ever being taken for a signature of other bytes.
std::string ReleaseManifest(std::string_view version, std::string_view sha256Hex);

// SHA-256 of bytes given piece by piece.
class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // The digest as 64 lower-case hex digits; ends the hashing.
  std::string FinishHex();

 private:
  crypto_hash_sha256_state m_state;
};

// SHA-256 of a file's bytes as 64 lower-case hex digits, read in pieces.
Result<std::string> Sha256OfFile(const std::filesystem::path& file);

}  // namespace quelbo::protocol
