// PNG files on libpng: encoding of RGBA images and decoding of any PNG into RGBA.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "backend/capture/image.hpp"
#include "common/error.hpp"

namespace quelbo::capture {

enum class PngCompression {
  standard,  // zlib level 6 with adaptive filtering: files meant to be kept
  fast,      // zlib level 1 without filtering: short-lived files read back at once
};

enum class PngChannels {
  rgba,
  rgb,  // alpha left out, for opaque pictures
};

// The PNG bytes of `image`, 8 bits a channel. Fails for an empty image. Any thread.
Result<std::string> EncodePNG(const RgbaImage& image, PngCompression compression = PngCompression::standard,
                              PngChannels channels = PngChannels::rgba);

// Decodes PNG bytes of any colour type and depth into 8-bit RGBA (opaque where the file
// has no alpha). Fails with libpng's reason for bytes that are not a readable PNG.
Result<RgbaImage> DecodePNG(std::string_view bytes);

// Encodes `image` and writes it to `path`, replacing the file. Any thread.
Status WritePNGFile(const std::filesystem::path& path, const RgbaImage& image,
                    PngCompression compression = PngCompression::standard, PngChannels channels = PngChannels::rgba);

// Reads and decodes the PNG file at `path`.
Result<RgbaImage> ReadPNGFile(const std::filesystem::path& path);

}  // namespace quelbo::capture
