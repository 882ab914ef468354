// The simulator's scene file: which screen to show, at which interface scale and game
// resolution, in which font, with which players, and whether another window covers the
// game. Parsed from JSON and drawn into a picture of the window's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/capture/image.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "lobbysim/render.hpp"

namespace quelbo::lobbysim {

// A rectangle relative to the game window's top-left, in pixels.
struct CoverRect {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
};

struct Scene {
  std::string Screen{};     // "lobby", "result" or "empty"
  int64_t Scale = 0;        // interface scale in percent; 0 means 100
  int64_t ResolutionX = 0;  // the game's resolution, stretched to the window; 0 means the window's
  int64_t ResolutionY = 0;
  std::string Font{};                // the font family of the slots' text; empty means DejaVu Sans
  std::optional<CoverRect> Cover{};  // another window in front of the game
  std::vector<SlotText> Slots{};     // one per default lobby zone, in order; missing ones empty
};

// Parses and checks a scene: a known screen, a scale with templates, an installed font,
// a cover of positive size, at most four slots. Errors name the problem ("unknown screen
// \"x\"", ...). Fills in the defaults of scale and font.
Result<Scene> ParseScene(std::string_view json);

// The scene drawn on a width x height window. The scene must come from ParseScene.
capture::RgbaImage RenderScene(const Scene& scene, int width, int height);

// One lobby slot as a picture of the scene shows it, with the text an engine reads there:
// the character name, an empty line and the nickname, as Tesseract prints them.
struct SlotPicture {
  capture::RgbaImage picture;
  std::string text;
};

// The slots of a lobby scene cut from `picture` (RenderScene's drawing of it) at their
// default zones, in zone order; none for the other screens.
std::vector<SlotPicture> CutSlots(const Scene& scene, const capture::RgbaImage& picture);

// The scene file's format, for --help and the README.
std::string_view SceneFormatHelp();

}  // namespace quelbo::lobbysim

template <>
struct quelbo::json::Fields<quelbo::lobbysim::SlotText> {
  using S = quelbo::lobbysim::SlotText;
  static constexpr auto kList = std::tuple{Field{"character", &S::character}, Field{"nickname", &S::nickname}};
};

template <>
struct quelbo::json::Fields<quelbo::lobbysim::CoverRect> {
  using S = quelbo::lobbysim::CoverRect;
  static constexpr auto kList =
      std::tuple{Field{"x", &S::X}, Field{"y", &S::Y}, Field{"width", &S::Width}, Field{"height", &S::Height}};
};

template <>
struct quelbo::json::Fields<quelbo::lobbysim::Scene> {
  using S = quelbo::lobbysim::Scene;
  static constexpr auto kList = std::tuple{Field{"screen", &S::Screen},
                                           Field{"scale", &S::Scale},
                                           Field{"resolution_x", &S::ResolutionX},
                                           Field{"resolution_y", &S::ResolutionY},
                                           Field{"font", &S::Font},
                                           Field{"cover", &S::Cover},
                                           Field{"slots", &S::Slots}};
};
