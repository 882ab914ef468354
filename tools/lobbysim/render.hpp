// Drawing of the simulated game screens with free fonts (DejaVu Sans, in which the shipped
// templates are drawn, unless the players' text names another family), shared by the
// lobby simulator, the template generator and the tests that need lobby pictures. Every function is safe from any
// thread (each call draws on its own surface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/capture/image.hpp"

namespace quelbo::lobbysim {

struct Rgb {
  std::uint8_t r, g, b;
};

// The near-black ground of every simulated screen.
inline constexpr Rgb kGround{12, 12, 14};
// The light grey of the lobby and end-of-match labels the templates are cut from.
inline constexpr Rgb kLabelGrey{150, 150, 150};
// The font family of the labels, in which the shipped templates are drawn, and of the
// players' text unless a scene names another.
inline constexpr std::string_view kDefaultFont = "DejaVu Sans";

// One lobby slot's text; an empty line is not drawn.
struct SlotText {
  std::string character;  // drawn on top, e.g. "DWIGHT FAIRFIELD"
  std::string nickname;   // drawn at the bottom, larger
};

// A width x height picture of one lobby slot as the game draws it: light text on the
// dark ground, the character name on top and the nickname at the bottom, both centred;
// a line too wide for the slot is drawn smaller. The text grows with the slot's height
// (about 170 pixels for the default lobby zones at 2560 x 1440).
capture::RgbaImage RenderSlot(const SlotText& slot, int width, int height, std::string_view font = kDefaultFont);

// The lobby's button label at an interface scale in percent, on a game picture `size`
// times as high as 1440 pixels. At size 1 its top-left pixel is the top-left of that
// scale's lobby template, which is the first 25 x 40 pixels.
capture::RgbaImage RenderLobbyLabel(int scale, double size = 1);

// The end-of-match button label (the same at every scale): at size 1 its first 40 x 30
// pixels are the end-of-match template.
capture::RgbaImage RenderResultLabel(double size = 1);

// Another program's window: a light panel with lines of dark text, a width x height
// stand-in for a chat, a notification or QUELBO itself in front of the game.
capture::RgbaImage RenderCover(int width, int height);

// The picture scaled to width x height with a smooth filter, as a game's picture drawn at
// one resolution is shown on a window of another size.
capture::RgbaImage Stretch(const capture::RgbaImage& image, int width, int height);

// Whether a font family of that name is installed (as fontconfig lists it).
bool FontInstalled(std::string_view family);

// Copies `source` into `target` with its top-left at (x, y), clipped to `target`.
void Blit(capture::RgbaImage& target, const capture::RgbaImage& source, int x, int y);

}  // namespace quelbo::lobbysim
