// The built-in engine: reads zones in process, without starting a program. Every line goes
// to the PP-OCR recogniser; a line in a script its dictionary lacks (Cyrillic, kana, Hangul,
// Greek) or whose accents it dropped goes to Tesseract's model of that script as well, where
// the build has Tesseract's library (see script_reader.hpp). Each is created once and
// reused by every scan.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/ocr/result.hpp"
#include "common/error.hpp"

namespace quelbo::ocr {

class BuiltinEngine {
 public:
  // The process's engine, loaded on the first call from the "ocr" and "tessdata" folders
  // beside the running executable (a second or so); later calls return it at once. A
  // failed load is remembered and returned again. Any thread.
  static Result<std::shared_ptr<const BuiltinEngine>> Shared();

  // Loads an engine from an "ocr" folder (see LineRecognizer::Load) and a tessdata folder
  // whose "script" folder holds the models of the scripts PP-OCR lacks (each loaded on its
  // first use; one that is missing is logged then, and its lines keep PP-OCR's reading).
  static Result<std::shared_ptr<const BuiltinEngine>> Load(const std::filesystem::path& ocrFolder,
                                                           const std::filesystem::path& tessdata);
  ~BuiltinEngine();

  // One prepared zone's character (its first line of text) and nickname (its last line),
  // cleaned like cleanText does; a zone with one line of text reads as cleanText reads
  // one line, one with none as empty fields. Any thread, concurrently.
  Result<OCRResult> ReadZone(const capture::RgbaImage& prepared) const;

 private:
  struct Parts;
  explicit BuiltinEngine(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> m_parts;
};

// Reads every prepared zone with `engine`, all zones at once; the result and errors are
// those of ReadZoneResults. Blocks until every zone is read.
Result<std::vector<OCRResult>> ProcessImagesBuiltin(const std::vector<capture::RgbaImage>& images,
                                                    const BuiltinEngine& engine);

}  // namespace quelbo::ocr
