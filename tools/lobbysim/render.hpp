// Drawing of the simulated game screens with a free font (DejaVu Sans), shared by the
// lobby simulator, the template generator and the tests that need lobby pictures.
// Every function is safe from any thread (each call draws on its own surface).
#pragma once

#include <cstdint>
#include <string>

#include "backend/capture/image.hpp"

namespace quelbo::lobbysim {

struct Rgb {
  std::uint8_t r, g, b;
};

// The near-black ground of every simulated screen.
inline constexpr Rgb kGround{12, 12, 14};
// The light grey of the lobby and end-of-match labels the templates are cut from.
inline constexpr Rgb kLabelGrey{150, 150, 150};

// One lobby slot's text; an empty line is not drawn.
struct SlotText {
  std::string character;  // drawn on top, e.g. "DWIGHT FAIRFIELD"
  std::string nickname;   // drawn at the bottom, larger
};

// A width x height picture of one lobby slot as the game draws it: light text on the
// dark ground, the character name on top and the nickname at the bottom, both centred;
// a line too wide for the slot is drawn smaller. Sized for the default lobby zones at
// 2560 x 1440 (about 270 x 170 pixels).
capture::RgbaImage RenderSlot(const SlotText& slot, int width, int height);

// The lobby's button label at an interface scale in percent: its top-left pixel is the
// top-left of that scale's lobby template, which is the first 25 x 40 pixels.
capture::RgbaImage RenderLobbyLabel(int scale);

// The end-of-match button label (the same at every scale): its first 40 x 30 pixels are
// the end-of-match template.
capture::RgbaImage RenderResultLabel();

// Copies `source` into `target` with its top-left at (x, y), clipped to `target`.
void Blit(capture::RgbaImage& target, const capture::RgbaImage& source, int x, int y);

}  // namespace quelbo::lobbysim
