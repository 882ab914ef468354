// The offline release signer: a key pair, a signature over a release's manifest (its
// version and the SHA-256 of its file), and that signature checked the way the desktop
// program checks an announced release.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>

#include "common/text.hpp"
#include "service/service_fixture.hpp"

namespace quelbo::testing {
namespace {

std::vector<unsigned char> bytes(std::string_view hex) {
  std::vector<unsigned char> out(hex.size() / 2);
  sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, nullptr, nullptr);
  return out;
}

TEST(ReleaseSign, SignsAFileSoThatItsPublicKeyVerifiesIt) {
  TempDir dir;
  auto key = dir / "release.key";
  auto made = ReleaseSign({"keygen", "--secret-key", key.string()});
  ASSERT_EQ(made.exitCode, 0) << made.standardError;
  std::string publicKey(text::TrimSpace(made.standardOutput));
  ASSERT_EQ(publicKey.size(), 64u);
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(ReleaseSign({"keygen", "--secret-key", key.string()}).exitCode, 0);  // never overwrites a key

  std::string content = "\x7f"
                        "ELF new build";
  auto file = dir / "quelbo";
  std::ofstream(file, std::ios::binary) << content;
  auto signed_ = ReleaseSign({"sign", "--secret-key", key.string(), "--version", "1.0.27", "--file", file.string()});
  ASSERT_EQ(signed_.exitCode, 0) << signed_.standardError;
  std::string signature(text::TrimSpace(signed_.standardOutput));
  ASSERT_EQ(signature.size(), 128u);
  ASSERT_GE(sodium_init(), 0);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  std::string sha256(sizeof digest * 2 + 1, '\0');
  sodium_bin2hex(sha256.data(), sha256.size(), digest, sizeof digest);
  sha256.pop_back();
  std::string manifest = "quelbo release\nversion 1.0.27\nsha256 " + sha256 + "\n";
  EXPECT_EQ(crypto_sign_verify_detached(bytes(signature).data(),
                                        reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                                        bytes(publicKey).data()),
            0);

  auto verify = [&](const std::string& version) {
    return ReleaseSign(
        {"verify", "--public-key", publicKey, "--version", version, "--file", file.string(), "--signature", signature});
  };
  EXPECT_EQ(verify("1.0.27").exitCode, 0);
  // The same file announced as another version does not verify: an old release cannot
  // be passed off as a new one.
  EXPECT_NE(verify("1.0.28").exitCode, 0);
  std::ofstream(file, std::ios::binary | std::ios::app) << "tampered";
  auto refused = verify("1.0.27");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.standardError.find("does not match"), std::string::npos) << refused.standardError;
  EXPECT_NE(ReleaseSign({"sign", "--secret-key", key.string(), "--file", file.string()}).exitCode, 0);  // no version
}

}  // namespace
}  // namespace quelbo::testing
