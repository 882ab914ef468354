// quelbo-standin-tesseract: a stand-in for the Tesseract program where the real one cannot
// run (the Windows build under Wine). It takes Tesseract's command line as the OCR runner
// gives it and checks it, then answers with the text of the slot picture most like the
// zone it is given, from the folder that QUELBO_STANDIN_OCR_ANSWERS names (slot<N>.png
// with slot<N>.txt beside it, as quelbo-lobby-sim --answers writes them). It reads no
// text: it only recognises pictures whose answers it was given, and prints nothing for
// a zone like none of them (an empty slot). A wrong start exits 97 with the reason on
// standard output, where a test sees it (the runner discards standard error).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/capture/png.hpp"
#include "platform/file.hpp"

namespace {

using namespace quelbo;

// Pictures are compared on a grid this size, whatever their own.
constexpr int kGridWidth = 96, kGridHeight = 32;
// The least likeness (a correlation, 1 for the same picture) taken as a match.
constexpr double kLeastLikeness = 0.5;

[[noreturn]] void fail(const std::string& reason) {
  std::printf("stand-in tesseract: %s\n", reason.c_str());
  std::exit(97);
}

// The picture's grey levels on the grid, less their mean; empty for a picture of one level.
std::vector<double> shape(const capture::RgbaImage& image) {
  const capture::GreyImage grid = capture::Resize(capture::ToGrey(image), kGridWidth, kGridHeight);
  double mean = 0;
  for (std::uint8_t level : grid.pixels) mean += level;
  mean /= double(grid.pixels.size());
  std::vector<double> centred;
  double energy = 0;
  for (std::uint8_t level : grid.pixels) {
    centred.push_back(level - mean);
    energy += centred.back() * centred.back();
  }
  if (energy < 1e-6 * double(grid.pixels.size())) return {};
  for (double& value : centred) value /= std::sqrt(energy);
  return centred;
}

// How alike two shapes are, light on dark or dark on light: the engine gets the zone
// inverted and enlarged.
double likeness(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || b.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return std::abs(sum);
}

capture::RgbaImage readPicture(const std::filesystem::path& path) {
  auto bytes = file::Read(path);
  if (!bytes) fail(bytes.error().message());
  auto image = capture::DecodePNG(*bytes);
  if (!image) fail(path.string() + ": " + image.error().message());
  return std::move(*image);
}

// The answer of the slot most like `zone`; empty when none is alike enough.
std::string answerFor(const capture::RgbaImage& zone, const std::filesystem::path& answers) {
  const std::vector<double> wanted = shape(zone);
  double best = kLeastLikeness;
  std::string answer;
  for (int slot = 1;; ++slot) {
    const auto name = answers / ("slot" + std::to_string(slot));
    const auto picture = std::filesystem::path(name.wstring() + L".png");
    if (!std::filesystem::exists(picture)) break;
    if (const double alike = likeness(wanted, shape(readPicture(picture))); alike > best) {
      best = alike;
      auto text = file::Read(name.wstring() + L".txt");
      if (!text) fail(text.error().message());
      answer = std::move(*text);
    }
  }
  return answer;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 7) fail("want 6 arguments, got " + std::to_string(argc - 1));
  const std::filesystem::path image = argv[1];
  const std::string name = image.filename().string();
  if (!name.starts_with("quelbo_ocr_") || !name.ends_with(".png")) fail("image: " + image.string());
  std::wstring rest;
  for (int i = 2; i < argc; ++i) rest += (i > 2 ? L" " : L"") + std::wstring(argv[i]);
  if (rest != L"stdout -l script/Latin --psm 11") fail("arguments: " + std::filesystem::path(rest).string());
  const char* threads = std::getenv("OMP_THREAD_LIMIT");
  if (threads == nullptr || std::string(threads) != "1") fail("OMP_THREAD_LIMIT is not 1");
  const wchar_t* answers = _wgetenv(L"QUELBO_STANDIN_OCR_ANSWERS");
  if (answers == nullptr || *answers == 0) fail("QUELBO_STANDIN_OCR_ANSWERS names no folder");
  std::fputs(answerFor(readPicture(image), answers).c_str(), stdout);
  return 0;
}
