// Everything the App learns from the game's screen goes through this seam: capturing
// and reading the player zones, recognising the lobby and end-of-match screens, and a
// picture of the game window. The real reader drives the capture and OCR modules; logic
// tests put prepared readings here. All calls may come from several threads at once.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "backend/config/config.hpp"
#include "backend/ocr/result.hpp"
#include "common/error.hpp"

namespace quelbo::app {

class ScreenReader {
 public:
  virtual ~ScreenReader() = default;

  // Captures the game window (the first display in debug mode) and prepares the zones of
  // `config`, one image per zone in order.
  virtual Result<capture::ZoneCapture> CaptureZones(const config::Config& config) = 0;
  // Reads character and nickname from each image with the engine `config` names (Tesseract
  // when PaddleOCR is not installed); one result per image, in order, not yet normalised.
  virtual Result<std::vector<ocr::OCRResult>> ReadZones(const config::Config& config,
                                                        const std::vector<capture::RgbaImage>& zones) = 0;
  // The first of `scales` (interface scales with templates) at which the game shows
  // `screen`, from one look at its window (the first display in debug mode); nothing when
  // it shows at none.
  virtual Result<std::optional<int>> ShowingScale(const config::Config& config, capture::GameScreen screen,
                                                  std::span<const int> scales) = 0;
  // Of all interface scales, the one whose template sits at its very place for `screen`
  // (capture::NearestScale); nothing when none does.
  virtual Result<std::optional<int>> NearestScale(const config::Config& config, capture::GameScreen screen) = 0;
  // What the game window shows now, whatever covers it.
  virtual Result<capture::RgbaImage> CaptureGameWindow() = 0;
};

// The reader on the real screen and the real OCR engines.
std::unique_ptr<ScreenReader> MakeScreenReader();

}  // namespace quelbo::app
