/*
 * Builds without Tesseract's library return an empty reader.
 */
#include "backend/ocr/script_reader.hpp"

namespace quelbo::ocr {

Result<LineReader> LoadScriptReader(const std::filesystem::path&, const std::string&) { return LineReader(); }

}  // namespace quelbo::ocr
