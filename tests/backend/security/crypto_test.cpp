/*
 * Checks the signing helpers against fixed Ed25519 vectors and against libsodium directly. A key
 * built from a 32-byte seed must print as seed then public key, and SignMessage must give one
 * fixed hex signature however a message is split into timestamp and body. SignRequest must verify
 * over "METHOD target\ntimestamp\nbody", and HardwareIDFor and ToHex must give fixed lowercase
 * hex. The local helpers fromHex and bytesOf turn the hex vectors into the byte spans the library
 * calls take.
 */
#include "backend/security/crypto.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "backend/security/keys.hpp"

namespace quelbo::security {
namespace {

// Decodes with sodium_hex2bin into a buffer of half the text's length, then trims it to the count
// actually written. An empty hex string gives an empty result, which the first vector's empty
// message needs; a failed decode fails the test.
std::string fromHex(std::string_view hex) {
  std::string bytes(hex.size() / 2, '\0');
  size_t length = 0;
  EXPECT_EQ(sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(), hex.size(),
                           nullptr, &length, nullptr),
            0);
  bytes.resize(length);
  return bytes;
}

// Views the string's characters as bytes without copying. The span is valid only while `text`
// lives unchanged, so callers keep the decoded string in a named variable.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// RFC 8032, section 7.1, TEST 1 to TEST 3.
struct Vector {
  std::string_view seed;
  std::string_view publicKey;
  std::string_view message;
  std::string_view signature;
};
// Every field is lowercase hex, so expected values compare directly with ToHex output and with
// signature strings.
const Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

TEST(Crypto, Rfc8032VectorsSignAsSeedThenPublicKey) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.publicKey);
    std::string seed = fromHex(v.seed);
    // first<32>() gives the fixed-extent span SigningKeyFromSeed takes; it needs at least 32
    // bytes, which each decoded seed has.
    auto key = SigningKeyFromSeed(std::span<const uint8_t, 32>(bytesOf(seed).first<32>()));
    ASSERT_TRUE(key);
    // The full signing key prints as 64 bytes: the 32-byte seed followed by the 32-byte public
    // key, so its hex is the two vector strings joined.
    EXPECT_EQ(ToHex(*key), std::string(v.seed) + std::string(v.publicKey));
    EXPECT_EQ(ToHex(PublicHalf(*key)), v.publicKey);
    // The signed message is timestamp then body, however the bytes are split between them.
    std::string message = fromHex(v.message);
    // split runs from 0 to size inclusive, so the message also goes wholly into the body and
    // wholly into the timestamp. A 2-byte message gives splits 0, 1 and 2.
    for (size_t split = 0; split <= message.size(); ++split) {
      auto signature = SignMessage(*key, message.substr(0, split), message.substr(split));
      ASSERT_TRUE(signature);
      EXPECT_EQ(*signature, v.signature);
    }
  }
}

TEST(Crypto, SignaturesAreDeterministicAndCoverBothParts) {
  auto key = GenerateSigningKey();
  ASSERT_TRUE(key);
  auto sign = [&](std::string_view timestamp, std::string_view body) {
    return SignMessage(*key, timestamp, body).value_or("<error>");
  };
  std::string first = sign("1700000000", R"({"nicknames":["A"]})");
  // 128 characters are the 64-byte detached signature in hex; the next check requires it to be
  // lowercase.
  EXPECT_EQ(first.size(), 128u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Signing the same input with the same key must repeat the signature exactly.
  EXPECT_EQ(sign("1700000000", R"({"nicknames":["A"]})"), first);
  EXPECT_NE(sign("1700000001", R"({"nicknames":["A"]})"), first);
  EXPECT_NE(sign("1700000000", R"({"nicknames":["B"]})"), first);
  // A second generated key must differ, so GenerateSigningKey cannot be handing out one fixed key.
  EXPECT_NE(ToHex(*GenerateSigningKey()), ToHex(*key));
}

// The form the service checks with "X-Signature-Version: 2": method, target, timestamp and
// body, so a signature does not hold for another path, query or method.
TEST(Crypto, RequestSignaturesCoverTheMethodAndTargetToo) {
  auto key = GenerateSigningKey();
  ASSERT_TRUE(key);
  std::string body = R"({"survivors":[],"killer":"","reviews":null})";
  auto signature = SignRequest(*key, "POST", "/api/reviews", "1700000000", body);
  ASSERT_TRUE(signature) << signature.error().message();
  // The exact bytes the signature must cover: method, a space, target, newline, timestamp,
  // newline, body.
  std::string message = "POST /api/reviews\n1700000000\n" + body;
  std::array<unsigned char, 64> bytes{};
  // Decoding must fill the 64-byte array; sodium_hex2bin returns 0 on success.
  ASSERT_EQ(sodium_hex2bin(bytes.data(), bytes.size(), signature->data(), signature->size(), nullptr, nullptr, nullptr),
            0);
  VerifyKey publicKey = PublicHalf(*key);
  // Verified with libsodium itself rather than with the code under test, so the message layout is
  // checked independently.
  EXPECT_EQ(crypto_sign_verify_detached(bytes.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size(), publicKey.data()),
            0);
  // A query string changes the target and so the signature; value_or("") keeps a failed call from
  // matching.
  EXPECT_NE(*signature, SignRequest(*key, "POST", "/api/reviews?x=1", "1700000000", body).value_or(""));
  // The timestamp-and-body form must differ from the request form, so one signature cannot stand
  // for the other.
  EXPECT_NE(*signature, SignMessage(*key, "1700000000", body).value_or(""));
}

TEST(Crypto, HardwareIdIsSha256OfTheExactText) {
  // Each expected value is the digest of the exact bytes passed, with no trimming or case folding;
  // the "ABC" check shows case matters.
  EXPECT_EQ(HardwareIDFor(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HardwareIDFor("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(HardwareIDFor("ABC"), HardwareIDFor("abc"));
  // ToHex keeps leading zeros and prints lowercase: 0x00 becomes "00" and 0xff becomes "ff".
  EXPECT_EQ(ToHex(std::array<uint8_t, 3>{0x00, 0xab, 0xff}), "00abff");
}

}  // namespace
}  // namespace quelbo::security
