/*
 * Converts between RgbaImage and PNG bytes with libpng. Encoding uses the low-level writer, with
 * callbacks that append output to a string and turn errors into a message; decoding uses the
 * simplified reader. The file functions wrap both, and errors come back as Fail results carrying
 * libpng's message.
 */
#include "backend/capture/png.hpp"

#include <png.h>

#include <csetjmp>
#include <fstream>
#include <memory>

#include "platform/file.hpp"

namespace quelbo::capture {
namespace {

// libpng reports errors through longjmp; the message is kept here for the Error.
struct WriteState {
  std::string out;
  char message[256] = "unknown libpng error";
};

// Copies libpng's text into the fixed buffer, truncating if needed, then jumps back to the setjmp
// in writeRows instead of returning.
void onWriteError(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void onWriteWarning(png_structp, png_const_charp) {}

// Accumulates the encoded stream in memory; flushNothing has nothing to flush.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out.append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// Runs the libpng write calls. Kept free of C++ objects with destructors, because a
// libpng error leaves this frame through longjmp.
bool writeRows(png_structp png, png_infop info, const RgbaImage& image, PngCompression compression,
               PngChannels channels) {
  // A libpng error lands here through onWriteError's longjmp and reports failure.
  if (setjmp(png_jmpbuf(png))) return false;
  const bool rgb = channels == PngChannels::rgb;
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (compression == PngCompression::fast) {
    // The fast setting favours speed over size: zlib level 1 and no row filtering. Otherwise the
    // writer uses zlib level 6 with libpng's default filters.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  } else {
    png_set_compression_level(png, 6);
  }
  png_write_info(png, info);
  // With RGB output, each 4-byte RGBA pixel is written as 3 bytes and alpha is discarded.
  if (rgb) png_set_filler(png, 0, PNG_FILLER_AFTER);  // on write: drops the fourth byte
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<std::string> EncodePNG(const RgbaImage& image, PngCompression compression, PngChannels channels) {
  if (image.empty()) return Fail("cannot encode an empty image");
  WriteState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onWriteError, onWriteWarning);
  if (png == nullptr) return Fail("cannot create PNG writer");
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &state, appendBytes, flushNothing);
  // A missing info struct skips writing; png_destroy_write_struct frees whatever was created
  // either way.
  const bool written = info != nullptr && writeRows(png, info, image, compression, channels);
  png_destroy_write_struct(&png, &info);
  if (!written) return Fail(std::string("cannot encode PNG: ") + state.message);
  return std::move(state.out);
}

Result<RgbaImage> DecodePNG(std::string_view bytes) {
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  // The simplified API frees its own state on failure and on finish.
  if (!png_image_begin_read_from_memory(&header, bytes.data(), bytes.size())) {
    return Fail(std::string("cannot decode PNG: ") + header.message);
  }
  // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer from it as width x height
  // x 4.
  header.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = int(header.width);
  image.height = int(header.height);
  image.pixels.resize(PNG_IMAGE_SIZE(header));
  // A row stride of 0 means the rows are packed contiguously.
  if (!png_image_finish_read(&header, nullptr, image.pixels.data(), 0, nullptr)) {
    return Fail(std::string("cannot decode PNG: ") + header.message);
  }
  return image;
}

Status WritePNGFile(const std::filesystem::path& path, const RgbaImage& image, PngCompression compression,
                    PngChannels channels) {
  // Encoding first leaves an existing file untouched when the image cannot be encoded.
  TRY_ASSIGN(const std::string bytes, EncodePNG(image, compression, channels));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(bytes.data(), std::streamsize(bytes.size()));
  file.close();
  // The check comes after close, so a failed open, write or flush all show up here.
  if (!file) return Fail("cannot write " + path.string());
  return {};
}

Result<RgbaImage> ReadPNGFile(const std::filesystem::path& path) {
  TRY_ASSIGN(const std::string bytes, file::Read(path));
  return DecodePNG(bytes);
}

}  // namespace quelbo::capture
