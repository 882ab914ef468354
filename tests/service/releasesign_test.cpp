// The offline release signer: a key pair, a signature over a file's bytes, and that
// signature checked the way the desktop program checks a download.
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
  auto signed_ = ReleaseSign({"sign", "--secret-key", key.string(), "--file", file.string()});
  ASSERT_EQ(signed_.exitCode, 0) << signed_.standardError;
  std::string signature(text::TrimSpace(signed_.standardOutput));
  ASSERT_EQ(signature.size(), 128u);
  ASSERT_GE(sodium_init(), 0);
  EXPECT_EQ(crypto_sign_verify_detached(bytes(signature).data(), reinterpret_cast<const unsigned char*>(content.data()),
                                        content.size(), bytes(publicKey).data()),
            0);

  EXPECT_EQ(
      ReleaseSign({"verify", "--public-key", publicKey, "--file", file.string(), "--signature", signature}).exitCode,
      0);
  std::ofstream(file, std::ios::binary | std::ios::app) << "tampered";
  auto refused = ReleaseSign({"verify", "--public-key", publicKey, "--file", file.string(), "--signature", signature});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.standardError.find("does not match"), std::string::npos) << refused.standardError;
}

}  // namespace
}  // namespace quelbo::testing
