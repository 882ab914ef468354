// Checking a release's Ed25519 signature over the whole executable file.
#pragma once

#include <filesystem>
#include <string_view>

namespace quelbo::updater {

// True only when `signatureHex` (128 hex digits) is a valid Ed25519 signature of the
// file's bytes by `publicKeyHex` (64 hex digits). Anything malformed or unreadable is false.
bool VerifyFileSignature(const std::filesystem::path& file, std::string_view signatureHex,
                         std::string_view publicKeyHex);

}  // namespace quelbo::updater
