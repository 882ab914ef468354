// Screen detection: is the lobby, or the end-of-match screen, on screen? Each is
// recognised by a small template picture at the place where the game draws it for the
// configured interface scale. All functions are safe to call from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "backend/capture/image.hpp"
#include "common/error.hpp"
#include "platform/screen.hpp"

namespace quelbo::capture {

// One decoded template; never changed once loaded.
struct TemplateData {
  RgbaImage Image;
  std::vector<std::uint8_t> Pixels;  // grey level of every pixel, row by row
  int Width = 0;
  int Height = 0;
  int OffsetX = 0;  // expected top-left in the game window at 2560 x 1440
  int OffsetY = 0;
};

// The lobby template of an interface scale (70, 75, ..., 100), read from
// "templates/<scale>.png" beside the executable or else from the embedded copy, decoded
// once and cached. Errors: "failed to read template for scale <scale>: <cause>",
// "failed to decode template: <cause>"; failures are not cached.
Result<std::shared_ptr<const TemplateData>> GetTemplate(int scale);

// The same for the end-of-match template, "templates_result/<scale>.png". Errors: "failed
// to read result template for scale <scale>: <cause>", "failed to decode result
// template: <cause>".
Result<std::shared_ptr<const TemplateData>> GetTemplateResult(int scale);

// Where a check searches for `pattern`, relative to the game window's top-left: from
// trunc(offset x resolution / 2560 or 1440) - 40 (at least 0) over the template's size
// plus 80 pixels each way.
platform::ScreenRect SearchRegion(const TemplateData& pattern, int resolutionX, int resolutionY);

struct Detection {
  bool found = false;
  double bestScore = 0;  // the smallest difference sum met (for diagnosis)
  double threshold = 0;  // width x height x 15
};

// Is the lobby on screen? Searches the template within 40 pixels around its expected
// position scaled to resolutionX x resolutionY, relative to the game window (display 0
// with debug 1). Errors (with found false): the template's, "no active displays",
// "game window not found", the capture's.
Result<Detection> CheckLobbyAuto(int scale, int resolutionX, int resolutionY, int debug);

// Is the end-of-match screen on screen? As CheckLobbyAuto with the result template.
Result<Detection> CheckResultAuto(int scale, int resolutionX, int resolutionY, int debug);

}  // namespace quelbo::capture
