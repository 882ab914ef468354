/*
 * Loads Tesseract's model of one script once and wraps it in a reader whose copies all share that
 * one instance pool.
 */
#include <memory>

#include "backend/ocr/script_reader.hpp"
#include "backend/ocr/tesslines.hpp"

namespace quelbo::ocr {

Result<LineReader> LoadScriptReader(const std::filesystem::path& tessdata, const std::string& script) {
  // The unique owner Load returns becomes shared, so the std::function stays copyable.
  TRY_ASSIGN(std::shared_ptr<const TesseractLines> lines, TesseractLines::Load(tessdata, "script/" + script));
  return LineReader([lines](const capture::GreyImage& line) { return lines->Read(line); });
}

}  // namespace quelbo::ocr
