/*
 * Finds where the game's picture is read, captures it once and cuts it into the configured zones,
 * each prepared for text recognition. FindGameView picks the game window or, in debug mode, the
 * first active display. CaptureView reads an area relative to that view, and ZoneRect turns
 * percentage zones into pixels. CaptureZones ties these together, cropping every zone from one
 * full capture so that all zones come from the same frame.
 */
#include "backend/capture/screen.hpp"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "backend/capture/png.hpp"
#include "backend/capture/prepare.hpp"
#include "common/text.hpp"

namespace quelbo::capture {
namespace {

// With contrast 40 the tone factor is 100/60, so a grey of 180 becomes trunc(127.5 + 87.5 + 0.5) =
// 215, then inverted to 40.
constexpr double kZoneContrast = 40;
constexpr double kZoneBrightness = 0;
const std::filesystem::path kDebugFolder = "debug_blocks";

bool isGameTitle(std::string_view title) {
  const std::string name = text::ToLower(text::TrimSpace(title));
  return name == "dead by daylight" || name == "deadbydaylight";
}

// trunc(percent / 100 * size), with non-finite and absurd values kept inside int range.
int percentOf(double percent, int size) {
  // Example: X 12.5 on a width of 1920 gives 240; NaN or infinity gives 0, and the clamp keeps the
  // int conversion in range.
  const double pixels = percent / 100 * size;
  if (!std::isfinite(pixels)) return 0;
  return int(std::clamp(pixels, -1e9, 1e9));
}

RgbaImage toImage(platform::ScreenPixels pixels) {
  RgbaImage image;
  image.width = pixels.width;
  image.height = pixels.height;
  image.pixels = std::move(pixels.rgba);
  return image;
}

void writeDebugImage(const std::string& name, int index, const RgbaImage& image) {
  // Debug output only: a failure (an empty cut included) must not stop the scan.
  (void)WritePNGFile(kDebugFolder / fmt::format("{}_{}.png", name, index), image);
}

}  // namespace

Result<platform::TopLevelWindow> FindGameWindow() {
  TRY_ASSIGN(const auto window, platform::FindTopLevelWindow(isGameTitle));
  if (!window) return Fail("game window not found");
  return *window;
}

Result<GameView> FindGameView(bool debug) {
  if (!debug) {
    TRY_ASSIGN(const platform::TopLevelWindow window, FindGameWindow());
    return GameView{window.id, window.content};
  }
  TRY_ASSIGN(const auto displays, platform::ActiveDisplays());
  if (displays.empty()) return Fail("no active displays found");
  return GameView{std::nullopt, displays.front()};
}

Result<RgbaImage> CaptureView(const GameView& view, Bounds area) {
  // Only the screen capture uses these desktop coordinates; a window capture takes `area` relative
  // to the window itself.
  const Bounds onScreen{view.bounds.left + area.left, view.bounds.top + area.top, view.bounds.left + area.right,
                        view.bounds.top + area.bottom};
  TRY_ASSIGN(platform::ScreenPixels pixels,
             view.window ? platform::CaptureWindow(*view.window, area) : platform::CaptureScreen(onScreen));
  return toImage(std::move(pixels));
}

Bounds ZoneRect(const config::CropZone& zone, int width, int height) {
  const int x0 = percentOf(zone.X, width), y0 = percentOf(zone.Y, height);
  const int x1 = x0 + percentOf(zone.Width, width), y1 = y0 + percentOf(zone.Height, height);
  // min/max normalise a negative size: X 50 and Width -10 on 1000 give 400..500.
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Result<ZoneCapture> CaptureZones(const config::Config& config) {
  const bool debug = config.Debug.Value() == config::DebugLevel::on;
  TRY_ASSIGN(const GameView view, FindGameView(debug));
  auto screen = CaptureView(view, {0, 0, view.width(), view.height()});
  // Capture errors get context here; FindGameView's pass through unchanged.
  if (!screen) return FailWrap("failed to capture screen", std::move(screen).error());

  if (debug) {
    std::error_code ignored;
    std::filesystem::create_directories(kDebugFolder, ignored);
  }
  ZoneCapture result{std::move(*screen), {}};
  for (std::size_t i = 0; i < config.Zones.size(); ++i) {
    const Bounds zone = ZoneRect(config.Zones[i], view.width(), view.height());
    // A zone outside the capture still gives an entry, so zones stay index-aligned with
    // config.Zones.
    const RgbaImage cut = Crop(result.screen, zone.left, zone.top, zone.width(), zone.height());
    RgbaImage prepared = preprocessImage(cut, kZoneContrast, kZoneBrightness);
    if (debug) {
      writeDebugImage("raw_player", int(i), cut);
      writeDebugImage("processed_player", int(i), prepared);
    }
    result.zones.push_back(std::move(prepared));
  }
  return result;
}

}  // namespace quelbo::capture
