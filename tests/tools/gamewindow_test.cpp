// The stand-in game window under Wine: found by the game window search, captured with the
// picture file's colours, and showing the file anew when it is replaced; a half-written
// file leaves the last picture on screen.
#include <gtest/gtest.h>

#include <thread>

#include "backend/capture/png.hpp"
#include "backend/capture/screen.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace quelbo {
namespace {

using namespace std::chrono_literals;

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};

void PrintTo(const Colour& c, std::ostream* out) { *out << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

// A picture with `left` in its left half and `right` in its right half.
std::string halves(int width, int height, Colour left, Colour right) {
  capture::RgbaImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = x < width / 2 ? left : right;
      std::uint8_t* p = image.at(x, y);
      p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
    }
  }
  return *capture::EncodePNG(image);
}

// The colours at the middle of the left and right halves of the window's content.
std::pair<Colour, Colour> capturedHalves(platform::WindowId window, int width, int height) {
  auto pixels = platform::CaptureWindow(window, {0, 0, width, height});
  if (!pixels) {
    ADD_FAILURE() << pixels.error().message();
    return {};
  }
  auto at = [&](int x) {
    const std::uint8_t* p = pixels->rgba.data() + (std::size_t(height / 2) * width + x) * 4;
    return Colour{p[0], p[1], p[2]};
  };
  return {at(width / 4), at(width * 3 / 4)};
}

// Captures until the halves show the colours or five seconds pass.
std::pair<Colour, Colour> waitForHalves(platform::WindowId window, int width, int height,
                                        std::pair<Colour, Colour> wanted) {
  auto seen = capturedHalves(window, width, height);
  for (int i = 0; i < 50 && seen != wanted; ++i) {
    std::this_thread::sleep_for(100ms);
    seen = capturedHalves(window, width, height);
  }
  return seen;
}

const Colour kRed{255, 0, 0}, kSlate{0x12, 0x34, 0x56}, kGreen{0, 200, 0}, kAmber{250, 190, 20};

TEST(GameWindow, ShowsThePictureFileAndFollowsItsChanges) {
  testing::TempDir folder;
  const auto picture = folder / "game.png";
  ASSERT_TRUE(file::WriteAtomically(picture, halves(200, 120, kRed, kSlate)));
  auto started = process::Child::Start({.program = QUELBO_GAME_WINDOW, .arguments = {picture.string(), "40", "60"}});
  ASSERT_TRUE(started) << started.error().message();
  process::Child& child = *started;
  auto showing = [&](std::string_view line) {
    return child.WaitForOutput(
        [&](const process::Output& o) { return o.standardOutput.find(line) != o.standardOutput.npos; }, 30s);
  };
  ASSERT_TRUE(showing("showing 200x120")) << child.OutputSoFar().standardError;

  auto found = capture::FindGameWindow();
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->content, (platform::ScreenRect{40, 60, 240, 180}));
  EXPECT_EQ(waitForHalves(found->id, 200, 120, {kRed, kSlate}), std::pair(kRed, kSlate));

  // Replaced in one step, at another size: the window takes the new picture's size.
  ASSERT_TRUE(file::WriteAtomically(picture, halves(160, 100, kGreen, kAmber)));
  ASSERT_TRUE(showing("showing 160x100")) << child.OutputSoFar().standardError;
  EXPECT_EQ(waitForHalves(found->id, 160, 100, {kGreen, kAmber}), std::pair(kGreen, kAmber));
  EXPECT_EQ(capture::FindGameWindow()->content, (platform::ScreenRect{40, 60, 200, 160}));

  // Caught half written: the last good picture stays and the window lives on.
  const std::string next = halves(160, 100, kRed, kRed);
  ASSERT_TRUE(file::WriteAtomically(picture, next.substr(0, next.size() / 2)));
  ASSERT_TRUE(child.WaitForOutput(
      [](const process::Output& o) { return o.standardError.find("quelbo-game-window:") != o.standardError.npos; },
      30s));
  EXPECT_EQ(capturedHalves(found->id, 160, 100), std::pair(kGreen, kAmber));
  ASSERT_TRUE(file::WriteAtomically(picture, next));
  EXPECT_EQ(waitForHalves(found->id, 160, 100, {kRed, kRed}), std::pair(kRed, kRed));
  static_cast<void>(child.Stop(5s));
}

TEST(GameWindow, RefusesAFileThatIsNoPicture) {
  testing::TempDir folder;
  ASSERT_TRUE(file::WriteAtomically(folder / "game.png", "not a picture"));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{(folder / "game.png").string()}, {(folder / "missing.png").string()}, {}}) {
    auto done = process::Run({.program = QUELBO_GAME_WINDOW, .arguments = arguments, .timeout = 30s});
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_NE(done->exitCode, 0);
    EXPECT_NE(done->standardError, "");
  }
}

}  // namespace
}  // namespace quelbo
