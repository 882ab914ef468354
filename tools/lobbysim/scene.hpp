// The simulator's scene file: which screen to show, at which interface scale, with which
// players. Parsed from JSON and drawn into a picture of the window's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/capture/image.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "lobbysim/render.hpp"

namespace quelbo::lobbysim {

struct Scene {
  std::string Screen;       // "lobby", "result" or "empty"
  int64_t Scale = 0;        // interface scale in percent; 0 means 100
  int64_t ResolutionX = 0;  // resolution the label positions follow; 0 means the window's
  int64_t ResolutionY = 0;
  std::vector<SlotText> Slots;  // one per default lobby zone, in order; missing ones empty
};

// Parses and checks a scene: a known screen, a scale with templates, at most four slots.
// Errors name the problem ("unknown screen \"x\"", ...).
Result<Scene> ParseScene(std::string_view json);

// The scene drawn on a width x height window. The scene must come from ParseScene.
capture::RgbaImage RenderScene(const Scene& scene, int width, int height);

// The scene file's format, for --help and the README.
std::string_view SceneFormatHelp();

}  // namespace quelbo::lobbysim

template <>
struct quelbo::json::Fields<quelbo::lobbysim::SlotText> {
  using S = quelbo::lobbysim::SlotText;
  static constexpr auto kList = std::tuple{Field{"character", &S::character}, Field{"nickname", &S::nickname}};
};

template <>
struct quelbo::json::Fields<quelbo::lobbysim::Scene> {
  using S = quelbo::lobbysim::Scene;
  static constexpr auto kList =
      std::tuple{Field{"screen", &S::Screen}, Field{"scale", &S::Scale}, Field{"resolution_x", &S::ResolutionX},
                 Field{"resolution_y", &S::ResolutionY}, Field{"slots", &S::Slots}};
};
