// The Windows stand-ins together, as the whole road under Wine uses them: a lobby of four
// drawn by the Linux build's simulator (tests/tools/with-lobby-scene) shown by the stand-in
// game window, captured and cut into zones as a scan does, and read by the stand-in OCR
// engine through the real Tesseract runner: each slot's players, in slot order.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "backend/capture/screen.hpp"
#include "backend/config/config.hpp"
#include "backend/ocr/tesseract.hpp"
#include "platform/process.hpp"

namespace quelbo {
namespace {

using namespace std::chrono_literals;

TEST(LobbyStandins, AScanReadsThePlayersOfTheSimulatedLobby) {
  const char* sceneDir = std::getenv("QUELBO_TEST_SCENE_DIR");
  ASSERT_NE(sceneDir, nullptr) << "run under tests/tools/with-lobby-scene";
  const std::filesystem::path scene = sceneDir;
  SetEnvironmentVariableW(L"QUELBO_STANDIN_OCR_ANSWERS", (scene / "answers").wstring().c_str());

  auto window = process::Child::Start({.program = QUELBO_GAME_WINDOW, .arguments = {(scene / "game.png").string()}});
  ASSERT_TRUE(window) << window.error().message();
  ASSERT_TRUE(window->WaitForOutput(
      [](const process::Output& o) { return o.standardOutput.find("showing 1920x1080") != std::string::npos; }, 30s))
      << window->OutputSoFar().standardError;

  std::vector<std::string> expected;
  std::ifstream players(scene / "players.txt");
  for (std::string line; std::getline(players, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 4u);

  // The window may take a moment to be painted on the screen that the capture reads.
  std::vector<std::string> read;
  for (int attempt = 0; attempt < 20 && read != expected; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(250ms);
    auto zones = capture::CaptureZones(config::DefaultConfig());
    ASSERT_TRUE(zones) << zones.error().message();
    auto results = ocr::ProcessImages(zones->zones, QUELBO_STANDIN_TESSERACT);
    ASSERT_TRUE(results) << results.error().message();
    read.clear();
    for (const ocr::OCRResult& result : ocr::NormalizeResults(*results)) {
      read.push_back(result.Character + "|" + result.Nickname);
    }
  }
  EXPECT_EQ(read, expected);
  static_cast<void>(window->Stop(5s));
}

}  // namespace
}  // namespace quelbo
