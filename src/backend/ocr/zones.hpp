// What both engine runners share: one worker thread per zone, and each zone's picture
// handed to the engine as a temporary PNG file.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/ocr/result.hpp"
#include "common/error.hpp"
#include "platform/tempfile.hpp"

namespace quelbo::ocr {

// Longest run of an engine on one zone (a few seconds at worst when the machine is busy):
// a hung engine fails the scan instead of blocking it for good.
inline constexpr std::chrono::seconds kEngineTimeout{60};

// Reads one zone's picture into the engine's raw text.
using ZoneReader = std::function<Result<std::string>(const capture::RgbaImage&)>;

// Reads one zone's picture into its character and nickname.
using ZoneResultReader = std::function<Result<OCRResult>(const capture::RgbaImage&)>;

// Runs `readZone` on every image at once, one thread each. Returns one result per image, in
// order, or, when any zone fails, the error of the lowest-numbered failing zone alone. An
// empty list gives an empty result. Blocks until every worker has ended; `readZone` is
// called from those workers.
Result<std::vector<OCRResult>> ReadZoneResults(const std::vector<capture::RgbaImage>& images,
                                               const ZoneResultReader& readZone);

// ReadZoneResults with each zone's raw text split by cleanText.
Result<std::vector<OCRResult>> ReadZones(const std::vector<capture::RgbaImage>& images, const ZoneReader& readZone);

// `image` as a PNG in a new temporary file "<prefix><random number>.png", removed when the
// returned owner goes. Errors: "failed to create temp file: %w" and "failed to encode
// image: %w" (an empty image cannot be encoded).
Result<file::TempFile> WriteZoneImage(const capture::RgbaImage& image, std::string_view prefix);

}  // namespace quelbo::ocr
