// quelbo-templategen: renders the detection templates that the repository ships
// (templates/<scale>.png and templates_result/<scale>.png) with the simulator's own
// drawing, so that the simulator's screens match them pixel for pixel.
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "backend/capture/png.hpp"
#include "lobbysim/render.hpp"

namespace {

using namespace quelbo;

// Each scale yields one file in each output directory, so seven of each.
constexpr int kScales[] = {70, 75, 80, 85, 90, 95, 100};
constexpr int kLobbyWidth = 25, kLobbyHeight = 40;
constexpr int kResultWidth = 40, kResultHeight = 30;

bool write(const std::filesystem::path& path, const capture::RgbaImage& image) {
  // Written as RGB, so the alpha channel of the rendered image is dropped.
  auto written = capture::WritePNGFile(path, image, capture::PngCompression::standard, capture::PngChannels::rgb);
  if (!written) fmt::print(stderr, "quelbo-templategen: {}\n", written.error().message());
  return bool(written);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted; anything else, or --help, prints usage and exits with 2.
  if (argc != 2 || std::string_view(argv[1]) == "--help") {
    fmt::print(stderr, "usage: quelbo-templategen OUTPUT_DIR\n"
                       "Writes OUTPUT_DIR/templates/<scale>.png (25x40) and "
                       "OUTPUT_DIR/templates_result/<scale>.png (40x30) for scales 70..100.\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Creation errors are not checked here; if a directory is missing, the later writes fail and
  // report it.
  std::error_code error;
  std::filesystem::create_directories(out / "templates", error);
  std::filesystem::create_directories(out / "templates_result", error);

  // The result label takes no scale, so it is rendered and cropped once, and the same image is
  // written under every scale name.
  const capture::RgbaImage result = capture::Crop(lobbysim::RenderResultLabel(), 0, 0, kResultWidth, kResultHeight);
  bool ok = true;
  for (int scale : kScales) {
    const capture::RgbaImage lobby = capture::Crop(lobbysim::RenderLobbyLabel(scale), 0, 0, kLobbyWidth, kLobbyHeight);
    // Keeping ok on the right of && makes each write run even after an earlier failure.
    ok = write(out / fmt::format("templates/{}.png", scale), lobby) && ok;
    ok = write(out / fmt::format("templates_result/{}.png", scale), result) && ok;
  }
  // Returns 1 if any write failed.
  return ok ? 0 : 1;
}
