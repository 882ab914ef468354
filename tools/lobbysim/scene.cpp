/*
 * Turns a parsed scene into the simulator's picture, and into slot pictures paired with their
 * expected text. ParseScene checks a decoded scene and fills in its defaults, and RenderScene
 * relies on that. RenderScene draws the game at its own resolution, putting the slots into the
 * default config's lobby zones and the lobby or end-of-match label where the scale's template
 * expects it, then stretches the result to the window. CutSlots cuts the same zones out of the
 * finished picture and pairs each with the text an OCR engine should read there.
 */
#include "lobbysim/scene.hpp"

#include <cmath>

#include <fmt/format.h>

#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "backend/config/config.hpp"
#include "common/text.hpp"

namespace quelbo::lobbysim {
namespace {

// Template offsets are given on a picture of this size and are scaled from it to the game's
// resolution.
constexpr double kReferenceWidth = 2560, kReferenceHeight = 1440;
// The largest side ParseScene accepts for a resolution or a cover; any side below 1 or above this
// fails.
constexpr int64_t kLargestResolution = 8192;

// Where the game draws a template's top-left on a picture of `size`.
int labelPosition(int offset, int size, double reference) { return int(std::trunc(offset * (size / reference))); }

// The label grows with the picture's height, as the game's interface does.
void drawLabel(capture::RgbaImage& canvas, const capture::TemplateData& pattern, const capture::RgbaImage& label) {
  // X and Y are scaled separately: an offset of 100 on a 1920-wide canvas lands at trunc(100 *
  // 1920 / 2560) = 75.
  Blit(canvas, label, labelPosition(pattern.OffsetX, canvas.width, kReferenceWidth),
       labelPosition(pattern.OffsetY, canvas.height, kReferenceHeight));
}

void drawSlots(capture::RgbaImage& canvas, const std::vector<SlotText>& slots, std::string_view font) {
  // The zones come from the default config rather than a user's settings, so the slots land
  // exactly where CutSlots looks for them later.
  const std::vector<config::CropZone> zones = config::DefaultConfig().Zones;
  // Slots past the last zone are skipped.
  for (std::size_t i = 0; i < slots.size() && i < zones.size(); ++i) {
    // ZoneRect maps the zone onto this canvas's size, and the slot is then drawn at exactly that
    // rectangle's size.
    const capture::Bounds rect = capture::ZoneRect(zones[i], canvas.width, canvas.height);
    Blit(canvas, RenderSlot(slots[i], rect.width(), rect.height(), font), rect.left, rect.top);
  }
}

// The game's picture at its own resolution.
capture::RgbaImage renderGame(const Scene& scene, int width, int height) {
  capture::RgbaImage canvas = RenderSlot({}, width, height);  // the bare dark ground
  const int scale = int(scene.Scale);
  // A 1080-high game gives 0.75, so the label is drawn three quarters as large as at 1440.
  const double size = height / kReferenceHeight;
  // The "empty" screen matches neither branch, so only the bare ground is drawn.
  if (scene.Screen == "lobby") {
    drawSlots(canvas, scene.Slots, scene.Font);
    // A scale without a template draws no label, but ParseScene has already rejected such scales.
    if (auto pattern = capture::GetTemplate(scale)) {
      drawLabel(canvas, **pattern, RenderLobbyLabel(scale, size));
    }
  } else if (scene.Screen == "result") {
    if (auto pattern = capture::GetTemplateResult(scale)) {
      drawLabel(canvas, **pattern, RenderResultLabel(size));
    }
  }
  return canvas;
}

bool outOfRange(int64_t resolution) { return resolution < 1 || resolution > kLargestResolution; }

}  // namespace

// The checks run in this order, and only the first failure is reported. The screen is lower-cased
// first, so "Lobby" is accepted. The scale is defaulted before the template lookup, so an omitted
// scale is looked up as 100.
Result<Scene> ParseScene(std::string_view json) {
  TRY_ASSIGN(Scene scene, json::Decode<Scene>(json));
  scene.Screen = text::ToLower(scene.Screen);
  if (scene.Scale == 0) scene.Scale = 100;
  if (scene.Screen != "lobby" && scene.Screen != "result" && scene.Screen != "empty") {
    return Fail(fmt::format("unknown screen {} (lobby, result or empty)", text::Quote(scene.Screen)));
  }
  // The lobby template's existence decides which scales are accepted for every screen, including
  // "result".
  if (!capture::GetTemplate(int(scene.Scale))) {
    return Fail(fmt::format("no templates for scale {} (70, 75, ..., 100)", scene.Scale));
  }
  if (scene.Slots.size() > config::DefaultConfig().Zones.size()) {
    return Fail(fmt::format("{} slots given, the lobby has 4", scene.Slots.size()));
  }
  // When both sides are zero, the window's size is used. Otherwise each side must be in range, so
  // giving only resolution_x (with y still 0) fails.
  if ((scene.ResolutionX != 0 || scene.ResolutionY != 0) &&
      (outOfRange(scene.ResolutionX) || outOfRange(scene.ResolutionY))) {
    return Fail(fmt::format("resolution {}x{}: both sides from 1 to {}", scene.ResolutionX, scene.ResolutionY,
                            kLargestResolution));
  }
  // The default is filled in before the installed check, so the default font must also be
  // installed.
  if (scene.Font.empty()) scene.Font = kDefaultFont;
  if (!FontInstalled(scene.Font)) return Fail(fmt::format("font {} is not installed", text::Quote(scene.Font)));
  // Only a cover that is present is checked, and both of its sides must be in range.
  if (scene.Cover && (outOfRange(scene.Cover->Width) || outOfRange(scene.Cover->Height))) {
    return Fail(fmt::format("cover {}x{}: both sides from 1 to {}", scene.Cover->Width, scene.Cover->Height,
                            kLargestResolution));
  }
  return scene;
}

capture::RgbaImage RenderScene(const Scene& scene, int width, int height) {
  // Each side left at 0 takes the window's size. A 1920 x 1080 scene on a 2560 x 1440 window is
  // drawn at 1920 x 1080 and then stretched up.
  const int gameWidth = scene.ResolutionX > 0 ? int(scene.ResolutionX) : width;
  const int gameHeight = scene.ResolutionY > 0 ? int(scene.ResolutionY) : height;
  return Stretch(renderGame(scene, gameWidth, gameHeight), width, height);
}

std::vector<SlotPicture> CutSlots(const Scene& scene, const capture::RgbaImage& picture) {
  // Any screen other than the lobby yields no slot pictures.
  if (scene.Screen != "lobby") return {};
  const std::vector<config::CropZone> zones = config::DefaultConfig().Zones;
  std::vector<SlotPicture> slots;
  for (std::size_t i = 0; i < scene.Slots.size() && i < zones.size(); ++i) {
    // The zones are placed on the picture's own size, the same way drawSlots placed them on the
    // game canvas.
    const capture::Bounds rect = capture::ZoneRect(zones[i], picture.width, picture.height);
    // The text is the character, a blank line, the nickname and a final newline. An empty
    // character still leaves the two leading newlines.
    slots.push_back({capture::Crop(picture, rect.left, rect.top, rect.width(), rect.height()),
                     fmt::format("{}\n\n{}\n", scene.Slots[i].character, scene.Slots[i].nickname)});
  }
  return slots;
}

std::string_view SceneFormatHelp() {
  return R"(The scene file is one JSON object; the window redraws whenever the file changes.
  "screen"        "lobby", "result" (end of match) or "empty"
  "scale"         interface scale in percent, 70, 75, ..., 100 (default 100): where the
                  lobby or end-of-match label sits, as the detection templates expect
  "resolution_x"  the game's resolution (default: the window size): the picture is drawn
  "resolution_y"  at this size, its interface grown or shrunk with the height as the
                  game's is, and stretched to the window
  "font"          the font family of the players' characters and nicknames (default
                  "DejaVu Sans"); it must be installed. The lobby's and end-of-match
                  labels keep the look of the detection templates
  "cover"         another window in front of the game, as a chat, a notification or
                  QUELBO itself may be: {"x": ..., "y": ..., "width": ..., "height": ...}
                  in pixels from the game window's top-left
  "slots"         up to 4 lobby slots in zone order, each {"character": "...",
                  "nickname": "..."}; a missing or empty line is not drawn
Example:
  {"screen": "lobby", "scale": 100, "font": "Liberation Sans",
   "cover": {"x": 900, "y": 150, "width": 700, "height": 500},
   "slots": [{"character": "DWIGHT FAIRFIELD", "nickname": "Ghostface_Fan"},
             {"nickname": "OnlyNick"}, {}, {"character": "MEG THOMAS", "nickname": "x"}]}
)";
}

}  // namespace quelbo::lobbysim
