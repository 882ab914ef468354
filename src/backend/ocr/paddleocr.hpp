// Text recognition with the PaddleOCR-json program, one child process per zone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/ocr/result.hpp"
#include "common/error.hpp"

namespace quelbo::ocr {

// Where the engine is expected: "paddleocr/PaddleOCR-json" (".exe" on Windows) in the
// running executable's folder, whatever the current directory. None when nothing exists at
// that path or the executable's own path is unknown. Any thread.
std::optional<std::filesystem::path> PaddleOCRPath();

// Reads every prepared zone image with the engine at `enginePath`, all zones at once. One
// result per image, in order, or the error of the lowest-numbered failing zone. Any thread;
// blocks until every zone is read.
Result<std::vector<OCRResult>> ProcessImagesPaddle(const std::vector<capture::RgbaImage>& images,
                                                   const std::filesystem::path& enginePath);

// One zone: the texts of the engine's boxes joined by "\n" (empty when it found none).
// Errors: "failed to create temp file: %w", "failed to encode image: %w", "paddleocr
// failed: %w, stderr: %s", "no json output found from paddleocr", "failed to parse
// paddleocr json: %w", "paddleocr returned error code %d".
Result<std::string> processSingleImagePaddle(const capture::RgbaImage& image, const std::filesystem::path& enginePath);

}  // namespace quelbo::ocr
