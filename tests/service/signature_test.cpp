/*
 * Tests VerifySignature and SignedMessage with real libsodium Ed25519 keys against the fixed
 * server time kNow. Each test builds the header values (hardware id, public key, timestamp,
 * signature, version) and the signed content (method, target, body). It then checks either
 * acceptance or the exact refusal text. Case tables cover missing and malformed headers, the
 * 300-second clock window, altered content, and the accepted range of signature versions.
 */
#include "auth/signature.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

namespace quelbo::service::auth {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// A fixed server time for every check, so the clock window does not depend on the real clock. Its
// seconds count is the same number as the "1800000000" timestamps below.
constexpr sys_seconds kNow{seconds(1'800'000'000)};

// Each instance makes a fresh key pair. Its hex output is lower-case, the form the verifier
// demands.
struct Keys {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  Keys() {
    // sodium_init returns 0, or 1 when already initialised; only a negative result fails the test.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
  }
  std::string publicHex() const { return hex(publicKey, sizeof publicKey); }
  std::string sign(const std::string& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secretKey);
    return hex(signature, sizeof signature);
  }
  // sodium_bin2hex writes a terminating NUL, so the buffer gets one extra byte, which pop_back
  // removes again. For example, 32 key bytes give 64 digits.
  static std::string hex(const unsigned char* bytes, size_t size) {
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
  }
};

TEST(VerifySignature, AcceptsTheTimestampFollowedByTheExactBody) {
  Keys keys;
  std::string body = R"({"nicknames":["A","B"]})";
  std::string hardware(64, 'a');
  std::string key = keys.publicHex();
  std::string timestamp = "1800000000";
  std::string signature = keys.sign(timestamp + body);
  // The fifth value is the signature version; empty means version 1, which signs the timestamp
  // text followed directly by the body. On success the signed time comes back, equal to kNow here.
  auto signedAt = VerifySignature({hardware, key, timestamp, signature, ""}, {"POST", "/api/players", body}, kNow);
  ASSERT_TRUE(signedAt) << signedAt.error().message();
  EXPECT_EQ(*signedAt, kNow);
  // A request without a body is signed over the timestamp alone.
  EXPECT_TRUE(VerifySignature({hardware, key, timestamp, keys.sign(timestamp), ""}, {"GET", "/api/games", ""}, kNow));
}

TEST(VerifySignature, RefusesEveryFaultWithAReadableMessage) {
  Keys keys, other;
  std::string body = "{}";
  std::string hardware(64, 'a');
  std::string key = keys.publicHex();
  std::string timestamp = "1800000000";
  std::string good = keys.sign(timestamp + body);
  // at(offset) formats kNow shifted by offset seconds; for example, at(-300) gives "1799999700".
  auto at = [&](int64_t offset) { return std::to_string(kNow.time_since_epoch().count() + offset); };
  // 301 seconds either way is outside the window, while exactly 300 seconds old must still pass,
  // so the boundary is inclusive.
  std::string early = at(-301), late = at(301), edge = at(-300);
  struct Case {
    std::string name;
    std::array<std::string, 4> headers;  // hardware id, key, timestamp, signature
    std::string want;                    // empty: accepted
  };
  // Upper-case hex digits in the first two places keep the key 64 characters long and hex, so only
  // the lower-case rule can refuse it.
  std::string upper = key;
  upper[0] = 'A';
  upper[1] = 'B';
  // Every case verifies the same POST content. The time-window cases sign over their own
  // timestamps, so nothing but the window can refuse them. The "other" cases keep valid formats
  // and fail only at the signature check.
  std::vector<Case> cases = {
      {"missing hardware id", {"", key, timestamp, good}, "missing X-Hardware-ID header"},
      {"missing key", {hardware, "", timestamp, good}, "missing X-Public-Key header"},
      {"missing timestamp", {hardware, key, "", good}, "missing X-Timestamp header"},
      {"missing signature", {hardware, key, timestamp, ""}, "missing X-Signature header"},
      {"short hardware id",
       {hardware.substr(1), key, timestamp, good},
       "malformed X-Hardware-ID header: want 64 lower-case hex digits"},
      {"upper-case key",
       {hardware, upper, timestamp, good},
       "malformed X-Public-Key header: want 64 lower-case hex digits"},
      {"non-hex signature",
       {hardware, key, timestamp, std::string(128, 'g')},
       "malformed X-Signature header: want 128 lower-case hex digits"},
      {"signed timestamp",
       {hardware, key, "+1800000000", good},
       "malformed X-Timestamp header: want whole Unix seconds in decimal"},
      {"leading zero",
       {hardware, key, "01800000000", good},
       "malformed X-Timestamp header: want whole Unix seconds in decimal"},
      {"fraction",
       {hardware, key, "1800000000.5", good},
       "malformed X-Timestamp header: want whole Unix seconds in decimal"},
      {"too old",
       {hardware, key, early, keys.sign(early + body)},
       "X-Timestamp is more than 300 seconds away from the server clock"},
      {"too new",
       {hardware, key, late, keys.sign(late + body)},
       "X-Timestamp is more than 300 seconds away from the server clock"},
      {"oldest allowed", {hardware, key, edge, keys.sign(edge + body)}, ""},
      {"other body",
       {hardware, key, timestamp, keys.sign(timestamp + "{ }")},
       "signature does not match the public key"},
      {"other timestamp",
       {hardware, key, timestamp, keys.sign(edge + body)},
       "signature does not match the public key"},
      {"other key", {hardware, other.publicHex(), timestamp, good}, "signature does not match the public key"},
  };
  // SCOPED_TRACE labels each failure with its case name, since all cases share one loop.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto& [hardwareId, publicKey, stamp, signature] = test.headers;
    auto result = VerifySignature({hardwareId, publicKey, stamp, signature, ""}, {"POST", "/api/players", body}, kNow);
    if (test.want.empty()) {
      EXPECT_TRUE(result) << result.error().message();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), test.want);
    // Every refusal in this table, whatever its text, carries the unauthenticated kind.
    EXPECT_EQ(result.error().kind(), ErrorKind::unauthenticated);
  }
}

TEST(VerifySignature, Version2CoversTheMethodAndTargetToo) {
  Keys keys;
  std::string hardware(64, 'a');
  std::string key = keys.publicHex();
  std::string timestamp = "1800000000";
  std::string body = R"({"survivors":[],"killer":"","reviews":null})";
  SignedContent save{"POST", "/api/reviews", body};
  std::string signature = keys.sign("POST /api/reviews\n1800000000\n" + body);
  // Pins the version 2 layout: method, space, target, newline, timestamp, newline, body. Then each
  // variant below changes one part of it.
  ASSERT_EQ(SignedMessage(2, save, timestamp), "POST /api/reviews\n1800000000\n" + body);
  EXPECT_TRUE(VerifySignature({hardware, key, timestamp, signature, "2"}, save, kNow));
  struct Case {
    std::string name;
    SignedContent content;
    std::string_view version;
  };
  // Every variant reuses the version 2 signature of save. Each one alters the query, the
  // percent-encoded spelling of the path, the method or the body. The target is compared as text,
  // as sent, so an encoded path does not match. "Sent as version 1" makes the verifier rebuild the
  // timestamp-plus-body message, which this signature does not cover.
  std::vector<Case> moved = {
      {"another target", {"POST", "/api/reviews?x=1", body}, "2"},
      {"an encoded target", {"POST", "/api/%72eviews", body}, "2"},
      {"another method", {"PUT", "/api/reviews", body}, "2"},
      {"another body", {"POST", "/api/reviews", "{}"}, "2"},
      {"sent as version 1", save, ""},
  };
  for (const Case& test : moved) {
    SCOPED_TRACE(test.name);
    auto result = VerifySignature({hardware, key, timestamp, signature, test.version}, test.content, kNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "signature does not match the public key");
  }
}

TEST(VerifySignature, AcceptsTheVersionsFromTheOldestAllowed) {
  Keys keys;
  std::string hardware(64, 'a');
  std::string key = keys.publicHex();
  std::string timestamp = "1800000000";
  SignedContent lookup{"POST", "/api/players", "{}"};
  // The same content is signed under both schemes, so each case can pair a version header with the
  // signature made for it.
  std::string version1 = keys.sign(SignedMessage(1, lookup, timestamp));
  std::string version2 = keys.sign(SignedMessage(2, lookup, timestamp));
  struct Case {
    std::string_view version;
    std::string signature;
    int oldest;
    std::string want;  // empty: accepted
  };
  // The fourth argument to VerifySignature is the oldest accepted version, and 2 is the newest.
  // The message reads "want 2" when only one version is allowed, and "want 1 to 2" otherwise. An
  // empty header counts as version 1. "02" is refused even though its number is 2, so only the
  // exact decimal text passes.
  std::vector<Case> cases = {
      {"", version1, 1, ""},
      {"1", version1, 1, ""},
      {"2", version2, 1, ""},
      {"2", version2, 2, ""},
      {"", version1, 2, "unsupported X-Signature-Version: want 2"},
      {"1", version1, 2, "unsupported X-Signature-Version: want 2"},
      {"3", version2, 1, "unsupported X-Signature-Version: want 1 to 2"},
      {"02", version2, 1, "unsupported X-Signature-Version: want 1 to 2"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.version) + " from " + std::to_string(test.oldest));
    auto result = VerifySignature({hardware, key, timestamp, test.signature, test.version}, lookup, kNow, test.oldest);
    if (test.want.empty()) {
      EXPECT_TRUE(result) << result.error().message();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), test.want);
    }
  }
}

}  // namespace
}  // namespace quelbo::service::auth
