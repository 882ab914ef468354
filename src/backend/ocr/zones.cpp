#include "backend/ocr/zones.hpp"

#include <exception>
#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <thread>

#include "backend/capture/png.hpp"

namespace quelbo::ocr {
namespace {

// One zone's read; exceptions from libraries (an allocation that fails, say) end the zone
// with an error instead of the program.
Result<OCRResult> readOneZone(const capture::RgbaImage& image, const ZoneResultReader& readZone) {
  try {
    return readZone(image);
  } catch (const std::exception& exception) {
    return Fail(fmt::format("failed to read zone: {}", exception.what()));
  } catch (...) {
    return Fail("failed to read zone: unknown exception");
  }
}

}  // namespace

Result<std::vector<OCRResult>> ReadZones(const std::vector<capture::RgbaImage>& images, const ZoneReader& readZone) {
  return ReadZoneResults(images, [&](const capture::RgbaImage& image) -> Result<OCRResult> {
    TRY_ASSIGN(std::string raw, readZone(image));
    return cleanText(raw);
  });
}

Result<std::vector<OCRResult>> ReadZoneResults(const std::vector<capture::RgbaImage>& images,
                                               const ZoneResultReader& readZone) {
  // Each worker writes only its own slot; the slots are read after every worker is joined.
  std::vector<std::optional<Result<OCRResult>>> slots(images.size());
  {
    std::vector<std::jthread> workers;
    for (size_t i = 0; i < images.size(); ++i) {
      try {
        workers.emplace_back([&, i] { slots[i] = readOneZone(images[i], readZone); });
      } catch (const std::system_error& error) {
        slots[i] = Fail(fmt::format("cannot start a worker thread: {}", error.what()));
      }
    }
  }
  std::vector<OCRResult> results;
  results.reserve(images.size());
  for (auto& slot : slots) {
    if (!*slot) return Fail(std::move(*slot).error());
    results.push_back(std::move(**slot));
  }
  return results;
}

Result<file::TempFile> WriteZoneImage(const capture::RgbaImage& image, std::string_view prefix) {
  auto file = file::TempFile::Create(prefix, ".png");
  if (!file) return FailWrap("failed to create temp file", file.error());
  // Fast compression: the file is read back at once and deleted.
  auto png = capture::EncodePNG(image, capture::PngCompression::fast);
  if (!png) return FailWrap("failed to encode image", png.error());
  if (auto written = file->WriteAndClose(*png); !written) return FailWrap("failed to encode image", written.error());
  return file;
}

}  // namespace quelbo::ocr
