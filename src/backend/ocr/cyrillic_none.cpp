/*
 * The reader for builds without Tesseract: an empty LineReader, never an error.
 */
#include "backend/ocr/cyrillic.hpp"

namespace quelbo::ocr {

Result<LineReader> LoadCyrillicReader(const std::filesystem::path&) { return LineReader(); }

}  // namespace quelbo::ocr
