/*
 * Keeps a pool of idle Tesseract instances for one model behind a mutex. Read takes an idle
 * instance or creates another, reads the line, clears the instance and gives it back, so an
 * instance serves one reader at a time. Load creates the first instance to prove the model loads,
 * then seeds the pool with it.
 */
#include "backend/ocr/tesslines.hpp"

#include <fmt/format.h>
#include <tesseract/baseapi.h>

namespace quelbo::ocr {

void TesseractLines::ApiDeleter::operator()(tesseract::TessBaseAPI* api) const {
  api->End();
  delete api;
}

TesseractLines::TesseractLines(std::filesystem::path tessdata, std::string language)
    : m_tessdata(std::move(tessdata)), m_language(std::move(language)) {}

TesseractLines::~TesseractLines() = default;

Result<std::unique_ptr<TesseractLines>> TesseractLines::Load(const std::filesystem::path& tessdata,
                                                             std::string language) {
  std::unique_ptr<TesseractLines> lines(new TesseractLines(tessdata, std::move(language)));
  TRY_ASSIGN(Api first, lines->create());
  lines->giveBack(std::move(first));
  return lines;
}

Result<TesseractLines::Api> TesseractLines::create() const {
  Api api(new tesseract::TessBaseAPI());
  // A non-zero result from Init means the model named by m_language, such as "script/Cyrillic",
  // could not be loaded from m_tessdata.
  if (api->Init(m_tessdata.c_str(), m_language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    return Fail(fmt::format("cannot load the Tesseract model {} from {}", m_language, m_tessdata.string()));
  }
  api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  return api;
}

TesseractLines::Api TesseractLines::take() const {
  std::lock_guard lock(m_mutex);
  if (m_idle.empty()) return nullptr;
  Api api = std::move(m_idle.back());
  m_idle.pop_back();
  return api;
}

void TesseractLines::giveBack(Api api) const {
  std::lock_guard lock(m_mutex);
  m_idle.push_back(std::move(api));
}

Result<LineRead> TesseractLines::Read(const capture::GreyImage& line) const {
  // An empty image returns a default LineRead without touching any instance.
  if (line.width <= 0 || line.height <= 0) return LineRead{};
  Api api = take();
  if (!api) {
    // A failed create returns its error, and the pool is left unchanged.
    TRY_ASSIGN(api, create());
  }
  api->SetImage(line.pixels.data(), line.width, line.height, 1, line.width);
  // GetUTF8Text's buffer is owned here and freed with delete[].
  std::unique_ptr<char[]> text(api->GetUTF8Text());
  LineRead read;
  read.text = text ? text.get() : "";
  // MeanTextConf gives 0..100, so 87 becomes 0.87.
  read.confidence = float(api->MeanTextConf()) / 100;
  api->Clear();
  // The instance goes back to the pool before the text is trimmed.
  giveBack(std::move(api));
  while (!read.text.empty() && (read.text.back() == '\n' || read.text.back() == ' ')) read.text.pop_back();
  return read;
}

}  // namespace quelbo::ocr
