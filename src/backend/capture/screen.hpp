// The game on the desktop: finding its window, reading the pictures it shows and cutting
// them into the lobby zones, each prepared for text recognition. Keeps no state; every
// function is safe to call from several threads at once.
#pragma once

#include <optional>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/config/config.hpp"
#include "common/error.hpp"
#include "platform/screen.hpp"

namespace quelbo::capture {

using Bounds = platform::ScreenRect;

// The first top-level window whose title, trimmed and lower-cased, is "dead by daylight"
// or "deadbydaylight". Error "game window not found" when none is.
Result<platform::TopLevelWindow> FindGameWindow();

// Where the game's picture is read: the game window's own pixels, so that windows in
// front of it change nothing, or in debug mode the screen of display 0.
struct GameView {
  std::optional<platform::WindowId> window;  // nothing: the screen
  Bounds bounds;  // on the desktop: the window's content, or display 0; its size is the game's resolution

  int width() const { return bounds.width(); }
  int height() const { return bounds.height(); }
};

// The game window's view, or in debug mode display 0's. Errors: "game window not found",
// "no active displays found", the display's own.
Result<GameView> FindGameView(bool debug);

// What the view shows inside `area`, relative to its top-left; black outside the view.
// The display's error unchanged (a window gone or minimised meanwhile, say).
Result<RgbaImage> CaptureView(const GameView& view, Bounds area);

// The pixel rectangle of `zone` on a picture of width x height: x, y, width and height
// each truncated from (percent / 100) x size, normalised when width or height is
// negative, not clipped. A percentage that is not a finite number counts as 0.
Bounds ZoneRect(const config::CropZone& zone, int width, int height);

struct ZoneCapture {
  RgbaImage screen;              // the whole view
  std::vector<RgbaImage> zones;  // one prepared picture per entry of `zones`, in order
};

// Captures the game's view (display 0 with debug 1) once and cuts every zone of
// config.Zones out of it, clipped to the capture (a zone outside gives an empty picture),
// prepared by preprocessImage(cut, 40, 0). With debug 1 the raw and prepared cuts are
// also written to debug_blocks/raw_player_<i>.png and processed_player_<i>.png under the
// working directory, failures ignored. Errors: FindGameView's, "failed to capture
// screen: <cause>".
Result<ZoneCapture> CaptureZones(const config::Config& config);

}  // namespace quelbo::capture
