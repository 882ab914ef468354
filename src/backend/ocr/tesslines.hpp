// Reading one line of text with Tesseract's library in process, one model instance per
// concurrent reader (Tesseract's instances are not thread-safe).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/ocr/ppocr.hpp"
#include "common/error.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace quelbo::ocr {

class TesseractLines {
 public:
  // Tesseract with the model `language` (e.g. "script/Cyrillic") from `tessdata`; one
  // instance is created at once to check that the model loads. Error: "cannot load the
  // Tesseract model %s from %s".
  static Result<std::unique_ptr<TesseractLines>> Load(const std::filesystem::path& tessdata, std::string language);
  ~TesseractLines();

  // The text of `line` (one line of dark text on a light ground) and Tesseract's mean word
  // confidence scaled to 0..1. Any thread, concurrently: a reader that finds every
  // instance busy creates another, kept for later reads. Error: "cannot load the
  // Tesseract model %s from %s".
  Result<LineRead> Read(const capture::GreyImage& line) const;

 private:
  struct ApiDeleter {
    void operator()(tesseract::TessBaseAPI* api) const;
  };
  using Api = std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter>;

  TesseractLines(std::filesystem::path tessdata, std::string language);
  Result<Api> create() const;
  Api take() const;
  void giveBack(Api api) const;

  std::filesystem::path m_tessdata;
  std::string m_language;
  mutable std::mutex m_mutex;
  mutable std::vector<Api> m_idle;  // guarded by m_mutex
};

}  // namespace quelbo::ocr
