// Screen detection: is the lobby, or the end-of-match screen, on screen? Each is
// recognised by a small template picture at the place where the game draws it for an
// interface scale. Templates and places belong to a 2560 x 1440 game picture; on a game
// of any other size the area around the place is scaled to that size before comparing,
// so the resolution is the game view's own. All functions are safe from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/capture/screen.hpp"
#include "common/error.hpp"

namespace quelbo::capture {

enum class GameScreen { lobby, result };

// The interface scales, in percent, that have templates.
inline constexpr int kInterfaceScales[] = {70, 75, 80, 85, 90, 95, 100};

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

// Where the game draws `pattern` on a view of width x height: its place at 2560 x 1440
// scaled to that size, the top-left truncated (trunc(OffsetX x width / 2560), ...), the
// size rounded and at least 1.
Bounds TemplatePlace(const TemplateData& pattern, int width, int height);

// Where a check looks for `pattern`: TemplatePlace and 40 pixels around it, the 40 scaled
// the same way and rounded.
Bounds SearchArea(const TemplateData& pattern, int width, int height);

struct Detection {
  bool found = false;
  double bestScore = 0;  // the smallest difference sum met (for diagnosis)
  double threshold = 0;  // width x height x 15
};

// Does the view show `screen` at interface scale `scale`? Compares the template with
// every position of the search area, at 2560 x 1440, and stops at the first whose grey
// levels differ by less than 15 on average. Errors: the template's, the capture's.
Result<Detection> CheckScreen(const GameView& view, GameScreen screen, int scale);

// Of `scales`, the one at which the view shows `screen` at the very place that scale
// gives it: the best position of each full search lies within 4 pixels (at 2560 x 1440)
// of that place, the nearest wins; nothing when no scale's does. The places of
// neighbouring scales lie 10 to 15 pixels apart, while the templates alone may pass for
// each other (or for other text). Errors as CheckScreen's.
Result<std::optional<int>> NearestScale(const GameView& view, GameScreen screen, std::span<const int> scales);

}  // namespace quelbo::capture
