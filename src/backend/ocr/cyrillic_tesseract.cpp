/*
 * Loads Tesseract's Cyrillic-script model from `tessdata` once and wraps it in a LineReader whose
 * lambda shares ownership of the loaded object.
 */
#include <memory>

#include "backend/ocr/cyrillic.hpp"
#include "backend/ocr/tesslines.hpp"

namespace quelbo::ocr {

Result<LineReader> LoadCyrillicReader(const std::filesystem::path& tessdata) {
  TRY_ASSIGN(std::shared_ptr<const TesseractLines> lines, TesseractLines::Load(tessdata, "script/Cyrillic"));
  return LineReader([lines](const capture::GreyImage& line) { return lines->Read(line); });
}

}  // namespace quelbo::ocr
