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

void writeSettings(const std::filesystem::path& dir, int scale, int width, int height) {
  std::ofstream(dir / "config.json") << fmt::format(R"({{"ux_scale": {}, "resolution_x": {}, "resolution_y": {}}})",
                                                    scale, width, height);
}

struct Case {
  std::string screen;  // the argument and the simulator's scene
  int scale;
  int width, height;  // the game window and the resolution in the settings
  std::string file;   // written below --dir, and the repository's picture of the same name
};

TEST(TemplateCapture, SavesTheTemplateTheGameShows) {
  const Case cases[] = {
      {"lobby", 85, 2560, 1440, "templates/85.png"},
      {"result", 70, 2560, 1440, "templates_result/70.png"},
      {"lobby", 100, 1920, 1080, "templates/100.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + fmt::format(" at {}x{}", c.width, c.height));
    TempDir dir;
    writeSettings(dir.path(), c.scale, c.width, c.height);
    LobbySim sim(fmt::format(R"({{"screen": "{}", "scale": {}}})", c.screen, c.scale),
                 fmt::format("{}x{}+0+0", c.width, c.height));

    const process::Completed run = runCapture(dir.path(), {c.screen});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, fmt::format("saved {}\n", (dir / c.file).string()));

    auto saved = capture::ReadPNGFile(dir / c.file);
    auto expected = capture::ReadPNGFile(std::filesystem::path(QUELBO_SOURCE_DIR) / c.file);
    ASSERT_TRUE(saved && expected);
    EXPECT_EQ(saved->width, expected->width);
    EXPECT_EQ(saved->height, expected->height);
    EXPECT_TRUE(saved->pixels == expected->pixels) << "the captured picture differs from " << c.file;
  }
}

TEST(TemplateCapture, ReportsWhatIsWrongAndWritesNothing) {
  TempDir dir;
  writeSettings(dir.path(), 100, 2560, 1440);
  {
    SCOPED_TRACE("no game window");
    const process::Completed run = runCapture(dir.path(), {"lobby"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "quelbo-templatecapture: game window not found\n");
  }
  {
    SCOPED_TRACE("settings for a larger screen than the window");
    writeSettings(dir.path(), 100, 3840, 2160);
    LobbySim sim(R"({"screen": "lobby", "scale": 100})", "1920x1080+0+0");
    const process::Completed run = runCapture(dir.path(), {"lobby"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("lies outside the 1920x1080 game window"), std::string::npos) << run.standardError;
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
