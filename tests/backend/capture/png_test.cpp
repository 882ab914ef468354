/*
 * Checks that EncodePNG and DecodePNG round-trip RGBA pixels at both compression settings and that
 * other PNG colour types decode as opaque RGBA. It also checks that bad input yields errors with a
 * fixed prefix, and that the file wrappers report a missing file as notFound.
 */
#include "backend/capture/png.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

namespace quelbo::capture {
namespace {

// Every channel varies with position, alpha included (255 - x), so a round trip that dropped or
// reordered a channel, or mixed up rows, would change the bytes.
RgbaImage gradient(int width, int height) {
  RgbaImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = std::uint8_t(x * 7);
      p[1] = std::uint8_t(y * 13);
      p[2] = std::uint8_t(x ^ y);
      p[3] = std::uint8_t(255 - x);
    }
  }
  return image;
}

TEST(Png, RoundTripsAtBothCompressions) {
  const RgbaImage image = gradient(37, 11);
  for (PngCompression compression : {PngCompression::standard, PngCompression::fast}) {
    auto bytes = EncodePNG(image, compression);
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto decoded = DecodePNG(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->width, 37);
    EXPECT_EQ(decoded->height, 11);
    EXPECT_EQ(decoded->pixels, image.pixels);
  }
}

TEST(Png, DecodesGreyWithoutAlphaAsOpaqueRgba) {
  // A grey PNG written by libpng's own writer: other colour types must come out as RGBA.
  const std::uint8_t grey[] = {0, 100, 200, 255};
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = 2;
  header.height = 2;
  header.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // In libpng's simplified API a row stride of 0 lets libpng work the stride out from width and
  // format. This first call only measures the size; the second writes into a buffer of that size.
  ASSERT_TRUE(png_image_write_get_memory_size(header, size, 0, grey, 0, nullptr));
  std::string bytes(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&header, bytes.data(), &size, 0, grey, 0, nullptr));

  auto decoded = DecodePNG(bytes);
  ASSERT_TRUE(decoded) << decoded.error().message();
  const std::vector<std::uint8_t> want = {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255};
  EXPECT_EQ(decoded->pixels, want);
}

TEST(Png, RejectsBadInput) {
  EXPECT_EQ(EncodePNG(RgbaImage{}).error().message(), "cannot encode an empty image");

  const std::string good = *EncodePNG(gradient(8, 8));
  // An empty buffer, text without a PNG signature, and the first half of a valid PNG cut short
  // must all fail with the same prefix.
  for (std::string_view bytes : {std::string_view(""), std::string_view("not a png at all"),
                                 std::string_view(good).substr(0, good.size() / 2)}) {
    SCOPED_TRACE(bytes.size());
    auto decoded = DecodePNG(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().message().starts_with("cannot decode PNG: "));
  }
}

TEST(Png, FilesRoundTripAndMissingFileIsNotFound) {
  const auto dir = std::filesystem::temp_directory_path() / "quelbo_png_test";
  std::filesystem::create_directories(dir);
  const RgbaImage image = gradient(5, 4);
  ASSERT_TRUE(WritePNGFile(dir / "a.png", image, PngCompression::fast));
  auto read = ReadPNGFile(dir / "a.png");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pixels, image.pixels);

  auto missing = ReadPNGFile(dir / "missing.png");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrorKind::notFound));
  // Writing into a directory that does not exist fails, so WritePNGFile does not create missing
  // parent folders.
  EXPECT_FALSE(WritePNGFile(dir / "no-such-dir" / "b.png", image));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelbo::capture
