// Text recognition on simulated lobby slots: every nickname of names.cpp drawn by the lobby
// simulator in two fonts at three slot sizes, prepared as a scan prepares a zone.
//
// First a report: for each engine, the share of nicknames read exactly (after
// normalisation) per category, look-alike names also counted by look-alike key (the
// service then answers the player it knows), and the share of character names read
// exactly; every misread is listed with --misreads. Then the timings of a 4-zone batch.
// The built-in engine always runs; the Tesseract program only with --tesseract (it takes
// minutes). Everything goes to standard error. Run by hand on a quiet machine if you can
// (timings are medians of the repetitions):
//   build/<dir>/bench/ocr/ocr_bench [--tesseract] [--misreads] --benchmark_repetitions=15 >/dev/null
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "backend/capture/prepare.hpp"
#include "backend/ocr/builtin.hpp"
#include "backend/ocr/result.hpp"
#include "backend/ocr/tesseract.hpp"
#include "common/text.hpp"
#include "lobbysim/render.hpp"
#include "names.hpp"
#include "protocol/lookalike.hpp"

namespace quelbo::ocr::bench {
namespace {

struct SlotSize {
  int width, height;  // the default lobby zone at 2560 x 1440, 1920 x 1080 and 1280 x 720
};
constexpr SlotSize kSizes[] = {{270, 170}, {203, 128}, {135, 85}};
constexpr std::string_view kFonts[] = {"DejaVu Sans", "Liberation Sans"};

struct Slot {
  const Category* category;
  std::string character, nickname, font;
  int height;
  capture::RgbaImage prepared;
};

std::vector<Slot> makeSlots() {
  std::vector<Slot> slots;
  size_t characterIndex = 0;
  for (const Category& category : Categories()) {
    for (std::string_view nickname : category.nicknames) {
      for (std::string_view font : kFonts) {
        for (SlotSize size : kSizes) {
          const auto& characters = CharacterNames();
          std::string character(characters[characterIndex++ % characters.size()]);
          auto drawn = lobbysim::RenderSlot({character, std::string(nickname)}, size.width, size.height, font);
          slots.push_back({&category, character, std::string(nickname), std::string(font), size.height,
                           capture::preprocessImage(drawn, 40, 0)});
        }
      }
    }
  }
  return slots;
}

using Engine = std::function<Result<std::vector<OCRResult>>(const std::vector<capture::RgbaImage>&)>;

struct Tally {
  int exact = 0, byKey = 0, total = 0;
};

// Reads the slots four at a time, as scans do, and prints the exact share per category.
void reportAccuracy(const std::vector<Slot>& slots, std::string_view engineName, const Engine& engine,
                    bool listMisreads) {
  std::map<std::string_view, Tally> byCategory;
  Tally characters;
  std::vector<std::string> misreads;
  for (size_t first = 0; first < slots.size(); first += 4) {
    std::vector<capture::RgbaImage> batch;
    for (size_t i = first; i < std::min(first + 4, slots.size()); ++i) batch.push_back(slots[i].prepared);
    auto results = engine(batch);
    if (!results) {
      fmt::print(stderr, "{}: {}\n", engineName, results.error().message());
      std::exit(1);
    }
    NormalizeResults(*results);
    for (size_t k = 0; k < results->size(); ++k) {
      const Slot& slot = slots[first + k];
      const OCRResult& got = (*results)[k];
      Tally& tally = byCategory[slot.category->name];
      const bool exact = got.Nickname == text::ToUpper(slot.nickname);
      const bool sameKey = protocol::LookalikeKey(got.Nickname) == protocol::LookalikeKey(slot.nickname);
      tally.exact += exact;
      tally.byKey += sameKey;
      ++tally.total;
      characters.exact += got.Character == slot.character;
      ++characters.total;
      if (!exact || got.Character != slot.character) {
        misreads.push_back(fmt::format("  {} {}px: {} / {}  read as  {} / {}", slot.font, slot.height,
                                       text::Quote(slot.character), text::Quote(slot.nickname),
                                       text::Quote(got.Character), text::Quote(got.Nickname)));
      }
    }
  }
  fmt::print(stderr, "\n{}\n| category | exact | by look-alike key |\n|---|---|---|\n", engineName);
  for (const Category& category : Categories()) {
    const Tally& t = byCategory[category.name];
    fmt::print(stderr, "| {} | {}/{} ({:.1f} %) | {}/{} ({:.1f} %) |\n", category.name, t.exact, t.total,
               100.0 * t.exact / t.total, t.byKey, t.total, 100.0 * t.byKey / t.total);
  }
  fmt::print(stderr, "| character names | {}/{} ({:.1f} %) | |\n", characters.exact, characters.total,
             100.0 * characters.exact / characters.total);
  if (listMisreads) {
    for (const auto& line : misreads) fmt::print(stderr, "{}\n", line);
  }
}

std::vector<capture::RgbaImage> g_batch;  // four default-size slots

const BuiltinEngine& builtinEngine() {
  static auto engine = BuiltinEngine::Shared();
  if (!engine) {
    fmt::print(stderr, "{}\n", engine.error().message());
    std::exit(1);
  }
  return **engine;
}

void BM_BuiltinFourZones(benchmark::State& state) {
  for (auto _ : state) {
    auto results = ProcessImagesBuiltin(g_batch, builtinEngine());
    if (!results) state.SkipWithError(results.error().message().c_str());
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_BuiltinFourZones)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TesseractProgramFourZones(benchmark::State& state) {
  for (auto _ : state) {
    auto results = ProcessImages(g_batch, "tesseract");
    if (!results) state.SkipWithError(results.error().message().c_str());
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_TesseractProgramFourZones)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

bool takeFlag(int& argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != flag) continue;
    std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
    --argc;
    return true;
  }
  return false;
}

}  // namespace
}  // namespace quelbo::ocr::bench

int main(int argc, char** argv) {
  using namespace quelbo::ocr;
  using namespace quelbo::ocr::bench;
  const bool withTesseract = takeFlag(argc, argv, "--tesseract");
  const bool listMisreads = takeFlag(argc, argv, "--misreads");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto slots = makeSlots();
  for (size_t i = 0; g_batch.size() < 4 && i < slots.size(); ++i) {
    if (slots[i].height == kSizes[0].height) g_batch.push_back(slots[i].prepared);
  }
  fmt::print(stderr, "{} slots ({} nicknames x {} fonts x {} sizes)\n", slots.size(), slots.size() / 6, 2, 3);
  reportAccuracy(
      slots, "built-in engine (PP-OCR, Tesseract Cyrillic)",
      [](const auto& images) { return ProcessImagesBuiltin(images, builtinEngine()); }, listMisreads);
  if (withTesseract) {
    reportAccuracy(
        slots, "Tesseract program (script/Latin, --psm 11)",
        [](const auto& images) { return ProcessImages(images, "tesseract"); }, listMisreads);
  }
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);  // no colour codes
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
