// Text recognition with the real Tesseract on simulated lobby slots.
//
// First a report: the share of nicknames (and characters) read exactly, after
// normalisation, with the application's trimmed Latin-script model and with the system's
// full one, and every misread. Then the timings: a 4-zone ProcessImages batch beside the
// same four command lines started together from a shell (`&` and `wait`) on the same
// images. Everything goes to standard error; standard output gets the runner's per-zone
// "[OCR Debug]" lines. Run by hand:
//   build/<dir>/bench/ocr/ocr_bench --benchmark_repetitions=15 >/dev/null
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "backend/capture/png.hpp"
#include "backend/capture/prepare.hpp"
#include "backend/ocr/result.hpp"
#include "backend/ocr/tesseract.hpp"
#include "backend/ocr/zones.hpp"
#include "common/text.hpp"
#include "lobbysim/render.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace quelbo::ocr {
namespace {

constexpr int kSlotWidth = 270;  // a default lobby zone at 2560 x 1440
constexpr int kSlotHeight = 170;

const std::array kCharacters = {"ANNA BERG", "EMILE ROSS", "JONAS WEBER", "LENA PARK",
                                "OMAR HALE", "MIRA STONE", "PAUL REYES",  "IDA NOVAK"};

// Letters, digits, "_", "-", ".", brackets, mixed case, long and short.
// clang-format off
const std::array kNicknames = {
    "Xx_Player-1",  "Ghostly42",      "[TTV]Runner",  "Solo.Queue",    "a",
    "Bo",           "ZZ",             "q.e.d",        "Mr_Blobby",     "lowercase",
    "UPPERCASE",    "MiXeDcAsE",      "dash-and-dot.", "(Team)Lead",   "{curly}",
    "<Angle>",      "Name_With_Many_Parts_2024",      "1234567890",    "x1y2z3",
    "The.Real.Deal", "Hook-Me-Maybe", "no_hope_99",   "BigBrainPlays", "cap7ain",
    "Luna_",        "_Nova",          "Rex.",         "killer-main",   "Survivor123",
    "ElevenChars",  "abcdefghijklmnop", "J",          "Kk",            "Fast_Vault",
    "Pallet.Stun",  "[EU]Doc",        "(AFK)",        "Meow-Meow",     "Z3r0_C00L",
    "SneakyPete",   "Totem.Hunter",   "Blood-Point_Farmer", "Loop.King", "MoriMe"};
// clang-format on

struct Slot {
  std::string character, nickname;
  capture::RgbaImage prepared;
};

std::vector<Slot> makeSlots() {
  std::vector<Slot> slots;
  for (size_t i = 0; i < kNicknames.size(); ++i) {
    Slot slot{kCharacters[i % kCharacters.size()], kNicknames[i], {}};
    auto drawn = lobbysim::RenderSlot({slot.character, slot.nickname}, kSlotWidth, kSlotHeight);
    slot.prepared = capture::preprocessImage(drawn, 40, 0);  // as a scan prepares a zone
    slots.push_back(std::move(slot));
  }
  return slots;
}

std::filesystem::path applicationTessdata() {
  auto executable = platform::ExecutablePath();
  if (!executable) {
    fmt::print(stderr, "{}\n", executable.error().message());
    std::exit(1);
  }
  return executable->parent_path() / "tessdata";
}

// A tessdata folder whose script/Latin is the system's full model (the application folder
// links it in as Latin.traineddata).
std::filesystem::path fullModelTessdata() {
  auto folder = std::filesystem::temp_directory_path() / "quelbo-bench-full-tessdata";
  std::filesystem::create_directories(folder / "script");
  std::filesystem::remove(folder / "script" / "Latin.traineddata");
  std::filesystem::create_symlink(std::filesystem::canonical(applicationTessdata() / "Latin.traineddata"),
                                  folder / "script" / "Latin.traineddata");
  return folder;
}

// The runner's own command line with another tessdata folder.
Result<std::string> readWithModel(const capture::RgbaImage& image, const std::filesystem::path& tessdata) {
  TRY_ASSIGN(file::TempFile png, WriteZoneImage(image, "quelbo_ocr_"));
  process::Command command;
  command.program = "tesseract";
  command.arguments = {png.path().native(), "stdout", "-l", "script/Latin", "--psm", "11"};
  command.standardError = process::StandardError::discard;
  command.environment = {{"OMP_THREAD_LIMIT", "1"}, {"TESSDATA_PREFIX", tessdata.native()}};
  TRY_ASSIGN(process::Completed done, process::Run(command));
  TRY(done.success());
  return done.standardOutput;
}

// Reads the slots four at a time, as scans do, and prints the exact share and the misreads,
// each with the engine's raw text so that a line the engine never returned (a lone letter,
// say) is told apart from one our cleaning changed.
void reportAccuracy(const std::vector<Slot>& slots, const std::string& modelName, const ZoneReader& reader) {
  int exactNicknames = 0, exactCharacters = 0;
  std::vector<std::string> misreads;
  for (size_t first = 0; first < slots.size(); first += 4) {
    std::vector<capture::RgbaImage> batch;
    for (size_t i = first; i < std::min(first + 4, slots.size()); ++i) batch.push_back(slots[i].prepared);
    // Each worker is handed an element of `batch` and writes only that element's entry.
    std::vector<std::string> raw(batch.size());
    auto keepRaw = [&](const capture::RgbaImage& image) -> Result<std::string> {
      auto text = reader(image);
      if (text) raw[static_cast<size_t>(&image - batch.data())] = *text;
      return text;
    };
    auto results = ReadZones(batch, keepRaw);
    if (!results) {
      fmt::print(stderr, "{}: {}\n", modelName, results.error().message());
      std::exit(1);
    }
    NormalizeResults(*results);
    for (size_t k = 0; k < results->size(); ++k) {
      const Slot& slot = slots[first + k];
      const OCRResult& got = (*results)[k];
      bool nicknameOk = got.Nickname == text::ToUpper(slot.nickname);
      bool characterOk = got.Character == slot.character;
      exactNicknames += nicknameOk;
      exactCharacters += characterOk;
      if (!nicknameOk || !characterOk) {
        misreads.push_back(fmt::format("  {} / {}  read as  {} / {}  (engine: {})", text::Quote(slot.character),
                                       text::Quote(slot.nickname), text::Quote(got.Character),
                                       text::Quote(got.Nickname), text::Quote(raw[k])));
      }
    }
  }
  double total = static_cast<double>(slots.size());
  fmt::print(stderr, "{}: nicknames exact {}/{} ({:.1f} %), characters exact {}/{} ({:.1f} %)\n", modelName,
             exactNicknames, slots.size(), 100 * exactNicknames / total, exactCharacters, slots.size(),
             100 * exactCharacters / total);
  for (const auto& line : misreads) fmt::print(stderr, "{}\n", line);
}

// Every slot's prepared picture as <index>.png in one folder, for the shell timing and for
// trying Tesseract by hand on a misread.
std::filesystem::path writeSlots(const std::vector<Slot>& slots) {
  auto folder = std::filesystem::temp_directory_path() / "quelbo-bench-slots";
  std::filesystem::create_directories(folder);
  for (size_t i = 0; i < slots.size(); ++i) {
    auto written =
        capture::WritePNGFile(folder / fmt::format("{}.png", i), slots[i].prepared, capture::PngCompression::fast);
    if (!written) {
      fmt::print(stderr, "{}\n", written.error().message());
      std::exit(1);
    }
  }
  return folder;
}

// The first four slots, as images for ProcessImages and as a shell script that runs the same
// four command lines on the same pictures at once.
struct Batch {
  std::vector<capture::RgbaImage> images;
  std::string shellScript;
};

Batch g_batch;

void prepareBatch(const std::vector<Slot>& slots, const std::filesystem::path& folder) {
  g_batch.shellScript = fmt::format("cd '{}' || exit 1; rm -f ?.txt; export OMP_THREAD_LIMIT=1 TESSDATA_PREFIX='{}';",
                                    folder.native(), applicationTessdata().native());
  for (int i = 0; i < 4; ++i) {
    g_batch.images.push_back(slots[i].prepared);
    g_batch.shellScript += fmt::format(" tesseract {0}.png stdout -l script/Latin --psm 11 >{0}.txt 2>/dev/null &", i);
  }
  // Every line must have printed its text: a failed start would look fast.
  g_batch.shellScript += " wait; for i in 0 1 2 3; do [ -s $i.txt ] || exit 1; done";
}

void BM_ProcessImagesFourZones(benchmark::State& state) {
  for (auto _ : state) {
    auto results = ProcessImages(g_batch.images, "tesseract");
    if (!results) state.SkipWithError(results.error().message().c_str());
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_ProcessImagesFourZones)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ShellFourCommandLines(benchmark::State& state) {
  for (auto _ : state) {
    auto done = process::Run({.program = "sh", .arguments = {"-c", g_batch.shellScript}});
    if (!done || !done->success()) state.SkipWithError("shell batch failed");
  }
}
BENCHMARK(BM_ShellFourCommandLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quelbo::ocr

int main(int argc, char** argv) {
  using namespace quelbo::ocr;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto slots = makeSlots();
  prepareBatch(slots, writeSlots(slots));
  reportAccuracy(slots, "trimmed model (ProcessImages)",
                 [](const quelbo::capture::RgbaImage& image) { return processSingleImage(image, "tesseract"); });
  auto full = fullModelTessdata();
  reportAccuracy(slots, "full system model",
                 [&](const quelbo::capture::RgbaImage& image) { return readWithModel(image, full); });
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);  // no colour codes
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
