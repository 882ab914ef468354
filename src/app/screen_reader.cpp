// The real screen: the capture module's window capture and template checks, and the OCR
// engine the settings name.
#include "app/screen_reader.hpp"

#include <mutex>
#include <thread>

#include "backend/capture/template.hpp"
#include "backend/ocr/builtin.hpp"
#include "backend/ocr/paddleocr.hpp"
#include "backend/ocr/tesseract.hpp"
#include "platform/log.hpp"

namespace quelbo::app {
namespace {

class RealScreenReader final : public ScreenReader {
 public:
  Result<capture::ZoneCapture> CaptureZones(const config::Config& config) override {
    return capture::CaptureZones(config);
  }

  // "paddleocr" reads with the PaddleOCR-json program when it is installed; otherwise, and
  // for "tesseract" or an engine this version does not know, the built-in engine reads
  // (Tesseract's Cyrillic model included), and the Tesseract program when the built-in
  // engine cannot load.
  Result<std::vector<ocr::OCRResult>> ReadZones(const config::Config& config,
                                                const std::vector<capture::RgbaImage>& zones) override {
    if (config.OcrEngine.Value() == config::Engine::paddleocr) {
      if (auto engine = ocr::PaddleOCRPath()) return ocr::ProcessImagesPaddle(zones, *engine);
      Log("PaddleOCR not available, falling back to the built-in engine");
    }
    const auto builtin = ocr::BuiltinEngine::Shared();
    if (builtin) return ocr::ProcessImagesBuiltin(zones, **builtin);
    std::call_once(m_builtinFailureLogged, [&] {
      Log("built-in OCR engine not available, falling back to the tesseract program: {}", builtin.error().message());
    });
    return ocr::ProcessImages(zones, config.TesseractPath);
  }

  Result<std::optional<int>> ShowingScale(const config::Config& config, capture::GameScreen screen,
                                          std::span<const int> scales) override {
    TRY_ASSIGN(const capture::GameView view, capture::FindGameView(config.Debug.Value() == config::DebugLevel::on));
    for (const int scale : scales) {
      TRY_ASSIGN(const capture::Detection detection, capture::CheckScreen(view, screen, scale));
      if (detection.found) return scale;
    }
    return std::nullopt;
  }

  Result<std::optional<int>> NearestScale(const config::Config& config, capture::GameScreen screen) override {
    TRY_ASSIGN(const capture::GameView view, capture::FindGameView(config.Debug.Value() == config::DebugLevel::on));
    return capture::NearestScale(view, screen, capture::kInterfaceScales);
  }

  Result<capture::RgbaImage> CaptureGameWindow() override {
    TRY_ASSIGN(const capture::GameView view, capture::FindGameView(false));
    return capture::CaptureView(view, {0, 0, view.width(), view.height()});
  }

 private:
  std::once_flag m_builtinFailureLogged;
  // Loads the built-in engine (about a second) while the program starts, not on the first
  // scan; a scan that comes first waits for the same load.
  std::jthread m_warmUp{[] { (void)ocr::BuiltinEngine::Shared(); }};
};

}  // namespace

std::unique_ptr<ScreenReader> MakeScreenReader() { return std::make_unique<RealScreenReader>(); }

}  // namespace quelbo::app
