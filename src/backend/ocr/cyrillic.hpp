// The second reader of the built-in engine, for lines PP-OCR cannot read because its
// dictionary has no Cyrillic: Tesseract's Cyrillic-script model in process, where the build
// has Tesseract's library. The Windows build has none; there such a line keeps PP-OCR's
// reading, and Cyrillic names are read by the Tesseract program the user installs.
#pragma once

#include <filesystem>
#include <functional>

#include "backend/capture/image.hpp"
#include "backend/ocr/ppocr.hpp"
#include "common/error.hpp"

namespace quelbo::ocr {

// Reads one line of dark text on a light ground; any thread, concurrently.
using LineReader = std::function<Result<LineRead>(const capture::GreyImage& line)>;

// The Cyrillic reader with its model from `tessdata`; an empty reader where the build has
// no Tesseract library. Error: that of TesseractLines::Load.
Result<LineReader> LoadCyrillicReader(const std::filesystem::path& tessdata);

}  // namespace quelbo::ocr
