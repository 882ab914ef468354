#include "lobbysim/scene.hpp"

#include <cmath>

#include <fmt/format.h>

#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "backend/config/config.hpp"
#include "common/text.hpp"

namespace quelbo::lobbysim {
namespace {

constexpr double kReferenceWidth = 2560, kReferenceHeight = 1440;

// Where the game draws a template's top-left on a window showing `resolution`.
int labelPosition(int offset, int64_t resolution, double reference) {
  return int(std::trunc(offset * (double(resolution) / reference)));
}

void drawLabel(capture::RgbaImage& canvas, const capture::TemplateData& pattern, const capture::RgbaImage& label,
               const Scene& scene) {
  const int64_t resolutionX = scene.ResolutionX > 0 ? scene.ResolutionX : canvas.width;
  const int64_t resolutionY = scene.ResolutionY > 0 ? scene.ResolutionY : canvas.height;
  Blit(canvas, label, labelPosition(pattern.OffsetX, resolutionX, kReferenceWidth),
       labelPosition(pattern.OffsetY, resolutionY, kReferenceHeight));
}

void drawSlots(capture::RgbaImage& canvas, const std::vector<SlotText>& slots) {
  const std::vector<config::CropZone> zones = config::DefaultConfig().Zones;
  for (std::size_t i = 0; i < slots.size() && i < zones.size(); ++i) {
    const capture::Bounds rect = capture::ZoneRect(zones[i], canvas.width, canvas.height);
    Blit(canvas, RenderSlot(slots[i], rect.width(), rect.height()), rect.left, rect.top);
  }
}

}  // namespace

Result<Scene> ParseScene(std::string_view json) {
  TRY_ASSIGN(Scene scene, json::Decode<Scene>(json));
  scene.Screen = text::ToLower(scene.Screen);
  if (scene.Scale == 0) scene.Scale = 100;
  if (scene.Screen != "lobby" && scene.Screen != "result" && scene.Screen != "empty") {
    return Fail(fmt::format("unknown screen {} (lobby, result or empty)", text::Quote(scene.Screen)));
  }
  if (!capture::GetTemplate(int(scene.Scale))) {
    return Fail(fmt::format("no templates for scale {} (70, 75, ..., 100)", scene.Scale));
  }
  if (scene.Slots.size() > config::DefaultConfig().Zones.size()) {
    return Fail(fmt::format("{} slots given, the lobby has 4", scene.Slots.size()));
  }
  return scene;
}

capture::RgbaImage RenderScene(const Scene& scene, int width, int height) {
  capture::RgbaImage canvas = RenderSlot({}, width, height);  // the bare dark ground
  const int scale = int(scene.Scale);
  if (scene.Screen == "lobby") {
    drawSlots(canvas, scene.Slots);
    if (auto pattern = capture::GetTemplate(scale)) {
      drawLabel(canvas, **pattern, RenderLobbyLabel(scale), scene);
    }
  } else if (scene.Screen == "result") {
    if (auto pattern = capture::GetTemplateResult(scale)) {
      drawLabel(canvas, **pattern, RenderResultLabel(), scene);
    }
  }
  return canvas;
}

std::string_view SceneFormatHelp() {
  return R"(The scene file is one JSON object; the window redraws whenever the file changes.
  "screen"        "lobby", "result" (end of match) or "empty"
  "scale"         interface scale in percent, 70, 75, ..., 100 (default 100): where the
                  lobby or end-of-match label sits, as the detection templates expect
  "resolution_x"  game resolution the label positions follow (default: the window size)
  "resolution_y"
  "slots"         up to 4 lobby slots in zone order, each {"character": "...",
                  "nickname": "..."}; a missing or empty line is not drawn
Example:
  {"screen": "lobby", "scale": 100,
   "slots": [{"character": "DWIGHT FAIRFIELD", "nickname": "Ghostface_Fan"},
             {"nickname": "OnlyNick"}, {}, {"character": "MEG THOMAS", "nickname": "x"}]}
)";
}

}  // namespace quelbo::lobbysim
