// Benchmarks of the capture module. The preparation and the bare template search run
// anywhere; the screen benchmarks need the lobby simulator on an X display and are
// skipped without one (run.sh sets that up: first the lobby at scale 100, then an empty
// screen for the watcher's ticks). Each screen benchmark reads the game window's own
// pixels (Composite) and, beside it, the screen the way debug mode does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "app/scale_search.hpp"
#include "app/screen_reader.hpp"
#include "backend/capture/prepare.hpp"
#include "backend/capture/screen.hpp"
#include "backend/capture/search.hpp"
#include "backend/capture/template.hpp"
#include "lobbysim/render.hpp"

namespace {

using namespace quelbo;

// A region of the lobby template's search size (105 x 120) with the template at its
// expected place (40, 40), or random dark noise that matches nowhere.
capture::GreyImage searchRegion(const capture::TemplateData& pattern, bool withTemplate) {
  capture::GreyImage region{pattern.Width + 80, pattern.Height + 80, {}};
  std::mt19937 random(7);
  region.pixels.resize(std::size_t(region.width) * region.height);
  for (auto& level : region.pixels) level = std::uint8_t(random() % 60);
  if (withTemplate) {
    for (int y = 0; y < pattern.Height; ++y) {
      for (int x = 0; x < pattern.Width; ++x) {
        region.pixels[std::size_t(40 + y) * region.width + 40 + x] = pattern.Pixels[std::size_t(y) * pattern.Width + x];
      }
    }
  }
  return region;
}

void searchBenchmark(benchmark::State& state, bool withTemplate) {
  const auto pattern = *capture::GetTemplate(100);
  const capture::GreyImage region = searchRegion(*pattern, withTemplate);
  const capture::GreyImage patternGrey{pattern->Width, pattern->Height, pattern->Pixels};
  const std::int64_t threshold = std::int64_t(pattern->Width) * pattern->Height * 15;
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture::SearchTemplate(region, patternGrey, threshold));
  }
}

void BM_SearchFull81x81(benchmark::State& state) { searchBenchmark(state, false); }
void BM_SearchFound(benchmark::State& state) { searchBenchmark(state, true); }

// One default lobby zone (269 x 169 at 2560 x 1440) prepared for recognition.
void BM_PrepareZone(benchmark::State& state) {
  const capture::RgbaImage zone = lobbysim::RenderSlot({"DWIGHT FAIRFIELD", "Ghostface_Fan"}, 269, 169);
  for (auto _ : state) benchmark::DoNotOptimize(capture::preprocessImage(zone, 40, 0));
}

// The search area of a 2560 x 1440 game scaled from 3840 x 2160 back to the reference.
void BM_ScaleSearchArea(benchmark::State& state) {
  const capture::GreyImage area{158, 180, std::vector<std::uint8_t>(158 * 180, 12)};
  for (auto _ : state) benchmark::DoNotOptimize(capture::Resize(area, 105, 120));
}

// The game's view: its window (Composite) or, as in debug mode, display 0 of the screen.
enum class Source { window, screen };

std::optional<capture::GameView> view(benchmark::State& state, Source source) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display (use bench/capture/run.sh)");
    return std::nullopt;
  }
  auto found = capture::FindGameView(source == Source::screen);
  if (!found) state.SkipWithError(found.error().message().c_str());
  return found ? std::optional(*found) : std::nullopt;
}

// The simulator shows the lobby at scale 100: found; scale 70 looks elsewhere: not found.
// Each check finds the window anew, as the watcher's ticks do.
void checkBenchmark(benchmark::State& state, Source source, int scale, bool wantFound) {
  if (!view(state, source)) return;
  for (auto _ : state) {
    auto found = capture::FindGameView(source == Source::screen);
    auto detection = found ? capture::CheckScreen(*found, capture::GameScreen::lobby, scale) : Fail("no view");
    if (!detection || detection->found != wantFound) {
      state.SkipWithError("the simulator's lobby at scale 100 is not on screen");
      return;
    }
  }
}

void BM_CheckLobbyFound(benchmark::State& state, Source source) { checkBenchmark(state, source, 100, true); }
void BM_CheckLobbyNotFound(benchmark::State& state, Source source) { checkBenchmark(state, source, 70, false); }

void BM_CaptureSmallRegion(benchmark::State& state, Source source) {
  const auto game = view(state, source);
  if (!game) return;
  for (auto _ : state) benchmark::DoNotOptimize(capture::CaptureView(*game, {2235, 1195, 2340, 1315}));
}

// The whole 2560 x 1440 view, as a scan reads it before cutting the zones.
void BM_CaptureWholeView(benchmark::State& state, Source source) {
  const auto game = view(state, source);
  if (!game) return;
  for (auto _ : state) benchmark::DoNotOptimize(capture::CaptureView(*game, {0, 0, game->width(), game->height()}));
}

// A scan's capture: the game window found, read whole, and its four zones prepared.
void BM_CaptureZones(benchmark::State& state) {
  if (!view(state, Source::window)) return;
  const config::Config config = config::DefaultConfig();
  for (auto _ : state) {
    auto zones = capture::CaptureZones(config);
    if (!zones) {
      state.SkipWithError(zones.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(zones);
  }
}

// A watcher's tick on a screen that shows neither the lobby nor the end of a match, the
// settings' scale 100 being the game's: the lobby looked for at 100 and one other scale;
// with a party known, the end-of-match screen likewise first.
void watcherTick(benchmark::State& state, bool partyKnown) {
  if (!view(state, Source::window)) return;
  const std::unique_ptr<app::ScreenReader> reader = app::MakeScreenReader();
  app::ScaleSearch search;
  const config::Config config = config::DefaultConfig();
  for (auto _ : state) {
    if (partyKnown) {
      auto result = search.Look(*reader, config, capture::GameScreen::result, app::ScaleSearch::Reach::oneMore);
      if (!result || result->showing) return state.SkipWithError("not an empty screen (run.sh's second run)");
    }
    auto lobby = search.Look(*reader, config, capture::GameScreen::lobby, app::ScaleSearch::Reach::oneMore);
    if (!lobby || lobby->showing) return state.SkipWithError("not an empty screen (run.sh's second run)");
  }
}

void BM_WatcherTick(benchmark::State& state) { watcherTick(state, false); }
void BM_WatcherTickPartyKnown(benchmark::State& state) { watcherTick(state, true); }

}  // namespace

BENCHMARK(BM_SearchFull81x81)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareZone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleSearchArea)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckLobbyFound, window, Source::window)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckLobbyFound, screen, Source::screen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckLobbyNotFound, window, Source::window)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckLobbyNotFound, screen, Source::screen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CaptureSmallRegion, window, Source::window)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CaptureSmallRegion, screen, Source::screen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CaptureWholeView, window, Source::window)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureWholeView, screen, Source::screen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureZones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatcherTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatcherTickPartyKnown)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
