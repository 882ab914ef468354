// The built-in engine's second readers, for lines PP-OCR cannot read because its dictionary
// lacks their script (Cyrillic, kana, Hangul, Greek): Tesseract's model of that script in
// process, where the build has Tesseract's library. The Windows build has none; there such
// a line keeps PP-OCR's reading, and these names are read by the Tesseract program the user
// installs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "backend/capture/image.hpp"
#include "backend/ocr/ppocr.hpp"
#include "common/error.hpp"

namespace quelbo::ocr {

// Reads one line of dark text on a light ground; any thread, concurrently.
using LineReader = std::function<Result<LineRead>(const capture::GreyImage& line)>;

// The reader of Tesseract's script model `script` ("Cyrillic", "Japanese", …) from
// `tessdata`'s "script" folder; an empty reader where the build has no Tesseract library.
// Error: that of TesseractLines::Load.
Result<LineReader> LoadScriptReader(const std::filesystem::path& tessdata, const std::string& script);

}  // namespace quelbo::ocr
