// Text recognition with the Tesseract program, one child process per zone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/ocr/result.hpp"
#include "common/error.hpp"

namespace quelbo::ocr {

// Reads every prepared zone image with Tesseract at `tesseractPath` (a bare name is looked
// up on PATH, a relative path resolves against the current directory), all zones at once.
// One result per image, in order, or the error of the lowest-numbered failing zone. Any
// thread; blocks until every zone is read.
Result<std::vector<OCRResult>> ProcessImages(const std::vector<capture::RgbaImage>& images,
                                             const std::filesystem::path& tesseractPath);

// One zone: Tesseract's whole standard output for the image. Errors: "failed to create temp
// file: %w", "failed to encode image: %w", "tesseract failed: %w" (the program could not
// start, ran too long or exited non-zero).
Result<std::string> processSingleImage(const capture::RgbaImage& image, const std::filesystem::path& tesseractPath);

}  // namespace quelbo::ocr
