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
#include "backend/capture/screen.hpp"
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

Result<Bounds> searchOrigin(int debug) {
  if (debug != 1) return GetGameWindowBounds();
  TRY_ASSIGN(const auto displays, platform::ActiveDisplays());
  if (displays.empty()) return Fail("no active displays");
  return displays.front();
}

// trunc(offset x resolution / reference) - margin, at least 0.
int searchStart(int offset, int resolution, double reference) {
  const double scaled = std::trunc(offset * (resolution / reference));
  return std::max(0, int(std::clamp(scaled, -1e9, 1e9)) - kSearchMargin);
}

Result<Detection> check(const TemplateData& pattern, int resolutionX, int resolutionY, int debug) {
  TRY_ASSIGN(const Bounds origin, searchOrigin(debug));
  const Bounds area = SearchRegion(pattern, resolutionX, resolutionY);
  TRY_ASSIGN(const RgbaImage region, CaptureRect({origin.left + area.left, origin.top + area.top,
                                                  origin.left + area.right, origin.top + area.bottom}));
  if (region.width < pattern.Width || region.height < pattern.Height) return Detection{};

  const double threshold = pattern.Width * pattern.Height * kThresholdPerPixel;
  const GreyImage patternGrey{pattern.Width, pattern.Height, pattern.Pixels};
  const SearchResult result = SearchTemplate(ToGrey(region), patternGrey, std::int64_t(threshold));
  return Detection{result.found, double(result.best), threshold};
}

}  // namespace

platform::ScreenRect SearchRegion(const TemplateData& pattern, int resolutionX, int resolutionY) {
  const int left = searchStart(pattern.OffsetX, resolutionX, kReferenceWidth);
  const int top = searchStart(pattern.OffsetY, resolutionY, kReferenceHeight);
  return {left, top, left + pattern.Width + 2 * kSearchMargin, top + pattern.Height + 2 * kSearchMargin};
}

Result<std::shared_ptr<const TemplateData>> GetTemplate(int scale) { return loadTemplate(g_lobby, scale); }

Result<std::shared_ptr<const TemplateData>> GetTemplateResult(int scale) { return loadTemplate(g_result, scale); }

Result<Detection> CheckLobbyAuto(int scale, int resolutionX, int resolutionY, int debug) {
  TRY_ASSIGN(const auto pattern, GetTemplate(scale));
  return check(*pattern, resolutionX, resolutionY, debug);
}

Result<Detection> CheckResultAuto(int scale, int resolutionX, int resolutionY, int debug) {
  TRY_ASSIGN(const auto pattern, GetTemplateResult(scale));
  return check(*pattern, resolutionX, resolutionY, debug);
}

}  // namespace quelbo::capture
