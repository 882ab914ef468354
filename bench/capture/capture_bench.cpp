// Benchmarks of the capture module. The preparation and the bare template search run
// anywhere; the screen benchmarks need the lobby simulator on a 2560x1440 X display and
// are skipped without one (run.sh sets that up).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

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

bool haveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return true;
  state.SkipWithError("no X display (use bench/capture/run.sh)");
  return false;
}

// The simulator shows the lobby at scale 100: found; scale 70 looks elsewhere: not found.
void checkBenchmark(benchmark::State& state, int scale, bool wantFound) {
  if (!haveDisplay(state)) return;
  for (auto _ : state) {
    auto detection = capture::CheckLobbyAuto(scale, 2560, 1440, 0);
    if (!detection || detection->found != wantFound) {
      state.SkipWithError("the simulator's lobby at scale 100 is not on screen");
      return;
    }
  }
}

void BM_CheckLobbyFound(benchmark::State& state) { checkBenchmark(state, 100, true); }
void BM_CheckLobbyNotFound(benchmark::State& state) { checkBenchmark(state, 70, false); }

void BM_CaptureSmallRegion(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(capture::CaptureRect({2235, 1195, 2340, 1315}));
}

void BM_CaptureZones(benchmark::State& state) {
  if (!haveDisplay(state)) return;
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

}  // namespace

BENCHMARK(BM_SearchFull81x81)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareZone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLobbyFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckLobbyNotFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureSmallRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureZones)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
