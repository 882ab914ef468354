// quelbo-templatecapture against the lobby simulator on a private X display: the file it
// saves must be the very template the simulator draws (the repository's picture).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "backend/capture/lobby_sim.hpp"
#include "backend/capture/png.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace quelbo {
namespace {

using testing::LobbySim;
using testing::TempDir;

process::Completed runCapture(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
  process::Command command;
  command.program = QUELBO_BINARY_DIR "/quelbo-templatecapture";
  command.arguments = arguments;
  command.arguments.insert(command.arguments.end(), {"--dir", dir.string()});
  command.timeout = std::chrono::seconds(30);
  auto completed = process::Run(command);
  EXPECT_TRUE(completed) << completed.error().message();
  return completed.value_or(process::Completed{});
}

// Settings whose resolution is wrong on purpose: the game window tells the real one.
void writeSettings(const std::filesystem::path& dir, int scale) {
  std::ofstream(dir / "config.json") << fmt::format(R"({{"ux_scale": {}, "resolution_x": 1024, "resolution_y": 768}})",
                                                    scale);
}

// The mean difference of the grey levels, as detection compares them.
double meanDifference(const capture::RgbaImage& a, const capture::RgbaImage& b) {
  const capture::GreyImage greyA = capture::ToGrey(a), greyB = capture::ToGrey(b);
  double sum = 0;
  for (std::size_t i = 0; i < greyA.pixels.size(); ++i) sum += std::abs(greyA.pixels[i] - greyB.pixels[i]);
  return sum / double(greyA.pixels.size());
}

struct Case {
  std::string screen;  // the argument and the simulator's scene
  int scale;
  int width, height;      // the game window
  std::string file;       // written below --dir, and the repository's picture of the same name
  double mostDifference;  // from the repository's picture, per pixel on average
};

TEST(TemplateCapture, SavesTheTemplateTheGameShows) {
  const Case cases[] = {
      {"lobby", 85, 2560, 1440, "templates/85.png", 0},
      {"result", 70, 2560, 1440, "templates_result/70.png", 0},
      // Scaled to 2560 x 1440 from the game's own size: as close to the original as
      // detection asks of the screen (less than 15 on average); enlarging blurs more.
      {"lobby", 100, 1920, 1080, "templates/100.png", 15},
      {"result", 90, 3840, 2160, "templates_result/90.png", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + fmt::format(" at {}x{}", c.width, c.height));
    TempDir dir;
    writeSettings(dir.path(), c.scale);
    LobbySim sim(
        fmt::format(R"({{"screen": "{}", "scale": {}, "cover": {{"x": 0, "y": 0, "width": {}, "height": {}}}}})",
                    c.screen, c.scale, c.width, c.height),
        fmt::format("{}x{}+0+0", c.width, c.height));

    const process::Completed run = runCapture(dir.path(), {c.screen});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, fmt::format("saved {}\n", (dir / c.file).string()));

    auto saved = capture::ReadPNGFile(dir / c.file);
    auto expected = capture::ReadPNGFile(std::filesystem::path(QUELBO_SOURCE_DIR) / c.file);
    ASSERT_TRUE(saved && expected);
    ASSERT_EQ(saved->width, expected->width);
    ASSERT_EQ(saved->height, expected->height);
    if (c.mostDifference == 0) {
      EXPECT_TRUE(saved->pixels == expected->pixels) << "the captured picture differs from " << c.file;
    } else {
      EXPECT_LE(meanDifference(*saved, *expected), c.mostDifference);
    }
  }
}

TEST(TemplateCapture, ReportsWhatIsWrongAndWritesNothing) {
  TempDir dir;
  writeSettings(dir.path(), 100);
  {
    SCOPED_TRACE("no game window");
    const process::Completed run = runCapture(dir.path(), {"lobby"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "quelbo-templatecapture: game window not found\n");
  }
  {
    SCOPED_TRACE("a scale without templates");
    LobbySim sim(R"({"screen": "lobby", "scale": 100})", "1920x1080+0+0");
    const process::Completed run = runCapture(dir.path(), {"lobby", "--scale", "72"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.starts_with("quelbo-templatecapture: failed to read template for scale 72: "))
        << run.standardError;
  }
  {
    SCOPED_TRACE("no screen named");
    const process::Completed run = runCapture(dir.path(), {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(
        run.standardError.starts_with("quelbo-templatecapture: say which screen the game shows: lobby or result\n"))
        << run.standardError;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "templates"));
  EXPECT_FALSE(std::filesystem::exists(dir / "templates_result"));
}

}  // namespace
}  // namespace quelbo
