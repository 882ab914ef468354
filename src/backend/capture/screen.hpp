// The game window on the desktop: finding it, capturing it and cutting it into the lobby
// zones, each prepared for text recognition. Keeps no state; every function is safe to
// call from several threads at once.
#pragma once

#include <vector>

#include "backend/capture/image.hpp"
#include "backend/config/config.hpp"
#include "common/error.hpp"
#include "platform/screen.hpp"

namespace quelbo::capture {

using Bounds = platform::ScreenRect;

// The outer rectangle (frame included) of the first top-level window whose title,
// trimmed and lower-cased, is "dead by daylight" or "deadbydaylight". Error "game window
// not found" when none is.
Result<Bounds> GetGameWindowBounds();

// A copy of that rectangle of the screen (black where it leaves the screen); the error
// of the display unchanged.
Result<RgbaImage> CaptureRect(Bounds rect);

// The pixel rectangle of `zone` on a picture of width x height: x, y, width and height
// each truncated from (percent / 100) x size, normalised when width or height is
// negative, not clipped. A percentage that is not a finite number counts as 0.
Bounds ZoneRect(const config::CropZone& zone, int width, int height);

struct ZoneCapture {
  RgbaImage screen;              // the whole captured rectangle
  std::vector<RgbaImage> zones;  // one prepared picture per entry of `zones`, in order
};

// Captures the game window (display 0 with debug 1) once and cuts every zone of
// config.Zones out of it, clipped to the capture (a zone outside gives an empty picture),
// prepared by preprocessImage(cut, 40, 0). With debug 1 the raw and prepared cuts are
// also written to debug_blocks/raw_player_<i>.png and processed_player_<i>.png under the
// working directory, failures ignored. Errors: "no active displays found", "game window
// not found", "failed to capture screen: <cause>".
Result<ZoneCapture> CaptureZones(const config::Config& config);

}  // namespace quelbo::capture
