// quelbo-templatecapture: saves the game's own detection template as an override file.
//   quelbo-templatecapture lobby|result [--dir DIR] [--scale N]
// With the game showing the lobby (or the end-of-match screen) it cuts the template's
// rectangle out of the game window's own pixels, scaled to 2560 x 1440 from whatever
// size the window has, and writes it as DIR/templates/<scale>.png (or
// templates_result/<scale>.png), 8-bit RGB, where QUELBO reads it in place of its
// built-in picture. DIR is the folder of the quelbo executable (default: this program's
// own folder); the scale comes from --scale or else from the settings file there.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/capture/png.hpp"
#include "backend/capture/screen.hpp"
#include "backend/capture/template.hpp"
#include "backend/config/config.hpp"
#include "platform/paths.hpp"

namespace {

using namespace quelbo;

constexpr std::string_view kUsage =
    "usage: quelbo-templatecapture lobby|result [--dir DIR] [--scale N]\n"
    "  Run it while the game shows the lobby (lobby) or the end-of-match screen (result).\n"
    "  --dir DIR   the folder of the quelbo executable, where the override is written and\n"
    "              whose config.json gives ux_scale (default: this program's folder)\n"
    "  --scale N   the interface scale in percent (default: ux_scale of the settings)\n";

struct Options {
  bool result = false;  // the end-of-match template instead of the lobby's
  std::filesystem::path dir;
  std::optional<int> scale;
};

Result<Options> parseArguments(int argc, char** argv) {
  Options options;
  std::optional<std::string_view> screen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--dir" && hasValue) {
      options.dir = argv[++i];
    } else if (argument == "--scale" && hasValue) {
      const std::string_view text = argv[++i];
      int scale = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
      if (error != std::errc() || end != text.data() + text.size()) {
        return Fail(fmt::format("--scale needs a whole number, not \"{}\"", text));
      }
      options.scale = scale;
    } else if ((argument == "lobby" || argument == "result") && !screen) {
      screen = argument;
    } else {
      return Fail(fmt::format("unexpected argument \"{}\"", argument));
    }
  }
  if (!screen) return Fail("say which screen the game shows: lobby or result");
  options.result = *screen == "result";
  if (options.dir.empty()) {
    TRY_ASSIGN(const auto executable, platform::ExecutablePath());
    options.dir = executable.parent_path();
  }
  return options;
}

// The template as the game window shows it, at its size at 2560 x 1440.
Result<capture::RgbaImage> cutTemplate(const capture::TemplateData& pattern) {
  TRY_ASSIGN(const capture::GameView view, capture::FindGameView(false));
  TRY_ASSIGN(const capture::RgbaImage picture,
             capture::CaptureView(view, capture::TemplatePlace(pattern, view.width(), view.height())));
  return capture::Resize(picture, pattern.Width, pattern.Height);
}

Result<std::filesystem::path> captureTemplate(const Options& options) {
  const std::filesystem::path settingsFile = options.dir / "config.json";
  auto settings = config::LoadConfig(settingsFile);
  if (!settings) return FailWrap(fmt::format("failed to read {}", settingsFile.string()), settings.error());
  const int scale = options.scale.value_or(int(settings->UxScale));
  TRY_ASSIGN(const auto pattern, options.result ? capture::GetTemplateResult(scale) : capture::GetTemplate(scale));
  TRY_ASSIGN(const capture::RgbaImage picture, cutTemplate(*pattern));

  const std::filesystem::path folder = options.dir / (options.result ? "templates_result" : "templates");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Fail(fmt::format("cannot create {}: {}", folder.string(), error.message()));
  const std::filesystem::path file = folder / fmt::format("{}.png", scale);
  TRY(capture::WritePNGFile(file, picture, capture::PngCompression::standard, capture::PngChannels::rgb));
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parseArguments(argc, argv);
  if (!options) {
    fmt::print(stderr, "quelbo-templatecapture: {}\n{}", options.error().message(), kUsage);
    return 2;
  }
  auto file = captureTemplate(*options);
  if (!file) {
    fmt::print(stderr, "quelbo-templatecapture: {}\n", file.error().message());
    return 1;
  }
  fmt::print("saved {}\n", file->string());
  return 0;
}
