// The release manifest and the SHA-256 that the signer, the service and the updater compute
// each on their own and must agree on.
#include "protocol/release.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace quelbo::protocol {
namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Release, ManifestNamesVersionAndDigestOnLinesOfTheirOwn) {
  EXPECT_EQ(ReleaseManifest("1.0.27", kAbcDigest), "quelbo release\nversion 1.0.27\nsha256 " + kAbcDigest + "\n");
}

TEST(Release, DigestIsTheSameInPiecesAndFromAFile) {
  Sha256 pieces;
  pieces.Add("a");
  pieces.Add("");
  pieces.Add("bc");
  EXPECT_EQ(pieces.FinishHex(), kAbcDigest);

  // Larger than one read of the file, and not a multiple of it.
  std::string content(200'001, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  Sha256 whole;
  whole.Add(content);
  testing::TempDir dir;
  std::ofstream(dir / "release", std::ios::binary) << content;
  auto fromFile = Sha256OfFile(dir / "release");
  ASSERT_TRUE(fromFile) << fromFile.error().message();
  EXPECT_EQ(*fromFile, whole.FinishHex());

  auto missing = Sha256OfFile(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "failed to read " + (dir / "missing").string());
}

}  // namespace
}  // namespace quelbo::protocol
