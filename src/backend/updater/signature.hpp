// Checking the release signer's Ed25519 signature over a release manifest.
#pragma once

#include <string_view>

namespace quelbo::updater {

// True only when `signatureHex` (128 hex digits) is a valid Ed25519 signature of
// `message` by `publicKeyHex` (64 hex digits). Anything malformed is false.
bool VerifySignature(std::string_view message, std::string_view signatureHex, std::string_view publicKeyHex);

}  // namespace quelbo::updater
