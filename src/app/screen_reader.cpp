// The real screen: the capture module's window capture and template checks, and the OCR
// engine the settings name.
#include "app/screen_reader.hpp"

#include "backend/capture/template.hpp"
#include "backend/ocr/paddleocr.hpp"
#include "backend/ocr/tesseract.hpp"
#include "platform/log.hpp"

namespace quelbo::app {
namespace {

using Check = Result<capture::Detection> (*)(int scale, int resolutionX, int resolutionY, int debug);

Result<bool> isShowing(Check check, const config::Config& config) {
  TRY_ASSIGN(const capture::Detection detection,
             check(static_cast<int>(config.UxScale), static_cast<int>(config.ResolutionX),
                   static_cast<int>(config.ResolutionY), static_cast<int>(config.Debug.Value())));
  return detection.found;
}

class RealScreenReader final : public ScreenReader {
 public:
  Result<capture::ZoneCapture> CaptureZones(const config::Config& config) override {
    return capture::CaptureZones(config);
  }

  // An engine this version does not know means Tesseract.
  Result<std::vector<ocr::OCRResult>> ReadZones(const config::Config& config,
                                                const std::vector<capture::RgbaImage>& zones) override {
    if (config.OcrEngine.Value() == config::Engine::paddleocr) {
      if (auto engine = ocr::PaddleOCRPath()) return ocr::ProcessImagesPaddle(zones, *engine);
      Log("PaddleOCR not available, falling back to tesseract");
    }
    return ocr::ProcessImages(zones, config.TesseractPath);
  }

  Result<bool> IsLobbyShowing(const config::Config& config) override {
    return isShowing(&capture::CheckLobbyAuto, config);
  }

  Result<bool> IsResultShowing(const config::Config& config) override {
    return isShowing(&capture::CheckResultAuto, config);
  }

  Result<capture::RgbaImage> CaptureGameWindow() override {
    TRY_ASSIGN(const capture::Bounds bounds, capture::GetGameWindowBounds());
    return capture::CaptureRect(bounds);
  }
};

}  // namespace

std::unique_ptr<ScreenReader> MakeScreenReader() { return std::make_unique<RealScreenReader>(); }

}  // namespace quelbo::app
