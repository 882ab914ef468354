#include "backend/capture/template.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include <fmt/format.h>

#include "backend/capture/png.hpp"
#include "backend/capture/search.hpp"
#include "common/embedded.hpp"
#include "platform/file.hpp"
#include "platform/paths.hpp"

namespace quelbo::embedded {
std::span<const File> templates();  // templates/ and templates_result/, see CMakeLists.txt
}

namespace quelbo::capture {
namespace {

constexpr int kSearchMargin = 40;
constexpr double kReferenceWidth = 2560, kReferenceHeight = 1440;
constexpr double kThresholdPerPixel = 15;
// How far from its place a template's best match may lie to show that scale: less than
// the 10 to 15 pixels between the places of neighbouring scales, more than scaling a
// game picture to 2560 x 1440 moves it.
constexpr int kPlaceTolerance = 4;

// Expected top-left of the lobby template at 2560 x 1440; the last row also serves every
// scale without a row of its own.
struct Position {
  int scale, x, y;
};
constexpr Position kLobbyPositions[] = {{70, 2360, 1295}, {75, 2345, 1285}, {80, 2330, 1275}, {85, 2315, 1265},
                                        {90, 2300, 1255}, {95, 2290, 1245}, {100, 2275, 1235}};
// The end-of-match template sits this far below the lobby template of the same scale.
constexpr int kResultBelowLobby = 95;

Position lobbyPosition(int scale) {
  for (const Position& position : kLobbyPositions) {
    if (position.scale == scale) return position;
  }
  return kLobbyPositions[std::size(kLobbyPositions) - 1];
}

struct Collection {
  std::string_view folder;
  std::string_view name;  // in error messages: "template" or "result template"
  int belowLobby;
  std::map<int, std::shared_ptr<const TemplateData>> cache;
};

// One lock for both caches, held over the whole lookup and load.
std::mutex g_templateLock;
Collection g_lobby{"templates", "template", 0, {}};
Collection g_result{"templates_result", "result template", kResultBelowLobby, {}};

// The file beside the executable when there is one, otherwise the embedded copy.
Result<std::string> readTemplateFile(const std::string& name) {
  if (auto executable = platform::ExecutablePath()) {
    const std::filesystem::path beside = executable->parent_path() / name;
    std::error_code error;
    if (std::filesystem::exists(beside, error)) return file::Read(beside);
  }
  if (auto bytes = embedded::Find(embedded::templates(), name)) return std::string(*bytes);
  return Fail(fmt::format("no template file {}", name), ErrorKind::notFound);
}

Result<std::shared_ptr<const TemplateData>> loadTemplate(Collection& collection, int scale) {
  std::lock_guard lock(g_templateLock);
  if (auto cached = collection.cache.find(scale); cached != collection.cache.end()) {
    return cached->second;
  }
  auto bytes = readTemplateFile(fmt::format("{}/{}.png", collection.folder, scale));
  if (!bytes) {
    return FailWrap(fmt::format("failed to read {} for scale {}", collection.name, scale), std::move(bytes).error());
  }
  auto image = DecodePNG(*bytes);
  if (!image) {
    return FailWrap(fmt::format("failed to decode {}", collection.name), std::move(image).error());
  }
  auto data = std::make_shared<TemplateData>();
  GreyImage grey = ToGrey(*image);
  data->Pixels = std::move(grey.pixels);
  data->Width = image->width;
  data->Height = image->height;
  const Position position = lobbyPosition(scale);
  data->OffsetX = position.x;
  data->OffsetY = position.y + collection.belowLobby;
  data->Image = std::move(*image);
  collection.cache.emplace(scale, data);
  return data;
}

// The template's best match on the view: the search area scaled to 2560 x 1440 and
// searched there, with how far (the larger of the two axes) the best position lies from
// the template's place.
struct Look {
  Detection detection;
  int distance = 0;
};

Result<Look> look(const GameView& view, const TemplateData& pattern, SearchEnd end) {
  TRY_ASSIGN(const RgbaImage area, CaptureView(view, SearchArea(pattern, view.width(), view.height())));
  const GreyImage region = Resize(ToGrey(area), pattern.Width + 2 * kSearchMargin, pattern.Height + 2 * kSearchMargin);
  const double threshold = pattern.Width * pattern.Height * kThresholdPerPixel;
  const GreyImage patternGrey{pattern.Width, pattern.Height, pattern.Pixels};
  const SearchResult result = SearchTemplate(region, patternGrey, std::int64_t(threshold), end);
  const int distance = std::max(std::abs(result.bestX - kSearchMargin), std::abs(result.bestY - kSearchMargin));
  return Look{{result.found, double(result.best), threshold}, distance};
}

Result<std::shared_ptr<const TemplateData>> templateFor(GameScreen screen, int scale) {
  return screen == GameScreen::lobby ? GetTemplate(scale) : GetTemplateResult(scale);
}

// Where a place at the reference size lies on a view of `size`: trunc(offset x size /
// reference).
int placeOn(int offset, int size, double reference) {
  return int(std::clamp(std::trunc(offset * (size / reference)), -1e9, 1e9));
}

// round(length x size / reference), at least `least`.
int scaled(double length, int size, double reference, int least) {
  return std::max(least, int(std::lround(std::clamp(length * (size / reference), -1e9, 1e9))));
}

}  // namespace

Bounds TemplatePlace(const TemplateData& pattern, int width, int height) {
  const int left = placeOn(pattern.OffsetX, width, kReferenceWidth);
  const int top = placeOn(pattern.OffsetY, height, kReferenceHeight);
  return {left, top, left + scaled(pattern.Width, width, kReferenceWidth, 1),
          top + scaled(pattern.Height, height, kReferenceHeight, 1)};
}

Bounds SearchArea(const TemplateData& pattern, int width, int height) {
  const Bounds place = TemplatePlace(pattern, width, height);
  const int marginX = scaled(kSearchMargin, width, kReferenceWidth, 0);
  const int marginY = scaled(kSearchMargin, height, kReferenceHeight, 0);
  return {place.left - marginX, place.top - marginY, place.right + marginX, place.bottom + marginY};
}

Result<std::shared_ptr<const TemplateData>> GetTemplate(int scale) { return loadTemplate(g_lobby, scale); }

Result<std::shared_ptr<const TemplateData>> GetTemplateResult(int scale) { return loadTemplate(g_result, scale); }

Result<Detection> CheckScreen(const GameView& view, GameScreen screen, int scale) {
  TRY_ASSIGN(const auto pattern, templateFor(screen, scale));
  TRY_ASSIGN(const Look seen, look(view, *pattern, SearchEnd::firstMatch));
  return seen.detection;
}

Result<std::optional<int>> NearestScale(const GameView& view, GameScreen screen, std::span<const int> scales) {
  std::optional<int> nearest;
  int nearestDistance = 0;
  for (const int scale : scales) {
    TRY_ASSIGN(const auto pattern, templateFor(screen, scale));
    TRY_ASSIGN(const Look seen, look(view, *pattern, SearchEnd::everywhere));
    if (!seen.detection.found || seen.distance > kPlaceTolerance) continue;
    if (!nearest || seen.distance < nearestDistance) {
      nearest = scale;
      nearestDistance = seen.distance;
    }
  }
  return nearest;
}

}  // namespace quelbo::capture
