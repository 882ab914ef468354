/*
 * Checks the identity headers cheapest first: hex formats, version, timestamp and clock window.
 * Only then does it verify the Ed25519 signature over SignedMessage with libsodium. Each refusal
 * is ErrorKind::unauthenticated with a message naming the header. A failed libsodium
 * initialisation is a plain failure instead.
 */
#include "auth/signature.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <charconv>

namespace quelbo::service::auth {
namespace {

// 64 hex digits decode to the 32 bytes of crypto_sign_PUBLICKEYBYTES, and 128 to the 64 of
// crypto_sign_BYTES, which fromHex relies on.
constexpr size_t kKeyDigits = 64;
constexpr size_t kSignatureDigits = 128;
// Whole Unix seconds fit in far fewer digits; the cap keeps the parse from overflowing.
constexpr size_t kMaxTimestampDigits = 12;

bool sodiumReady() {
  // A function-local static, so sodium_init runs once even with several threads. It returns 0 or 1
  // on success and -1 on failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::unexpected<Error> refuse(std::string message) { return Fail(std::move(message), ErrorKind::unauthenticated); }

Status checkHex(std::string_view value, std::string_view header, size_t digits) {
  if (value.empty()) return refuse(fmt::format("missing {} header", header));
  if (!IsLowerHex(value, digits)) {
    return refuse(fmt::format("malformed {} header: want {} lower-case hex digits", header, digits));
  }
  return {};
}

Result<int> parseVersion(std::string_view text, int oldest) {
  // A missing header means version 1. With oldest set to 2, a missing header is therefore refused.
  if (text.empty()) text = "1";
  for (int version = oldest; version <= kNewestSignatureVersion; ++version) {
    // Exact text comparison, so "02", "+2" or " 2" are refused rather than read as 2.
    if (text == std::to_string(version)) return version;
  }
  return refuse(oldest == kNewestSignatureVersion
                    ? fmt::format("unsupported X-Signature-Version: want {}", kNewestSignatureVersion)
                    : fmt::format("unsupported X-Signature-Version: want {} to {}", oldest, kNewestSignatureVersion));
}

Result<std::chrono::sys_seconds> parseTimestamp(std::string_view text) {
  if (text.empty()) return refuse("missing X-Timestamp header");
  int64_t seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Only digits are allowed, so a sign or space fails. A leading zero is refused unless the whole
  // text is "0", so each time has one spelling.
  bool plainDigits = text.size() <= kMaxTimestampDigits && text.find_first_not_of("0123456789") == text.npos &&
                     (text.size() == 1 || text[0] != '0');
  if (!plainDigits || error != std::errc() || end != text.data() + text.size()) {
    return refuse("malformed X-Timestamp header: want whole Unix seconds in decimal");
  }
  return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

// The bytes of hex, which holds exactly 2 * N digits (checked before).
template <size_t N>
std::array<unsigned char, N> fromHex(std::string_view hex) {
  std::array<unsigned char, N> bytes{};
  sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, nullptr, nullptr);
  return bytes;
}

}  // namespace

bool IsLowerHex(std::string_view text, size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == text.npos;
}

std::string SignedMessage(int version, const SignedContent& content, std::string_view timestamp) {
  if (version == 1) return fmt::format("{}{}", timestamp, content.body);
  return fmt::format("{} {}\n{}\n{}", content.method, content.target, timestamp, content.body);
}

Result<std::chrono::sys_seconds> VerifySignature(const SignedHeaders& headers, const SignedContent& content,
                                                 std::chrono::sys_seconds now, int oldestVersion) {
  TRY(checkHex(headers.hardwareId, "X-Hardware-ID", kKeyDigits));
  TRY(checkHex(headers.publicKey, "X-Public-Key", kKeyDigits));
  TRY(checkHex(headers.signature, "X-Signature", kSignatureDigits));
  TRY_ASSIGN(int version, parseVersion(headers.version, oldestVersion));
  TRY_ASSIGN(auto signedAt, parseTimestamp(headers.timestamp));
  // Both ends are inclusive: with now 1000 and a window of 300, times from 700 to 1300 pass.
  if (signedAt < now - kTimestampWindow || signedAt > now + kTimestampWindow) {
    return refuse(
        fmt::format("X-Timestamp is more than {} seconds away from the server clock", kTimestampWindow.count()));
  }
  // libsodium is needed only here, after the cheap checks, so malformed requests never reach it.
  if (!sodiumReady()) return Fail("failed to initialise libsodium");
  // The timestamp text as sent is signed, not the parsed value re-formatted.
  std::string message = SignedMessage(version, content, headers.timestamp);
  auto key = fromHex<crypto_sign_PUBLICKEYBYTES>(headers.publicKey);
  auto signature = fromHex<crypto_sign_BYTES>(headers.signature);
  if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.data()) != 0) {
    return refuse("signature does not match the public key");
  }
  return signedAt;
}

}  // namespace quelbo::service::auth
