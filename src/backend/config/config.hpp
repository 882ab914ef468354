// The settings file config.json beside the executable: its record, defaults, loading
// (with repair and the one-time pixel-zone migration) and saving. Keeps no state; every
// function is safe from any thread, but a record must not change while it is saved.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quelbo::config {

// When lobby scans run.
enum class DetectionMode {
  hotkey,     // "hotkey": when the user presses the capture hotkey
  automatic,  // "auto": the watcher scans whenever the lobby shows
};

// Which OCR engine reads the lobby slots.
enum class Engine {
  tesseract,  // "tesseract": the Tesseract program
  paddleocr,  // "paddleocr": PaddleOCR-json, when installed beside the executable
};

// What the program does to help debug detection.
enum class DebugLevel {
  off = 0,
  on = 1,  // capture display 0 instead of the game window, and save pictures of each step
};

// Whether a desktop notification names a flagged player that a scan finds.
enum class Alerts {
  on,   // "on"
  off,  // "off"
};

}  // namespace quelbo::config

// How config.json spells them.
template <>
struct quelbo::json::Names<quelbo::config::DetectionMode> {
  using M = quelbo::config::DetectionMode;
  static constexpr std::array kList{Name{M::hotkey, "hotkey"}, Name{M::automatic, "auto"}};
};

template <>
struct quelbo::json::Names<quelbo::config::Engine> {
  using E = quelbo::config::Engine;
  static constexpr std::array kList{Name{E::tesseract, "tesseract"}, Name{E::paddleocr, "paddleocr"}};
};

template <>
struct quelbo::json::Names<quelbo::config::Alerts> {
  using A = quelbo::config::Alerts;
  static constexpr std::array kList{Name{A::on, "on"}, Name{A::off, "off"}};
};

template <>
struct quelbo::json::Names<quelbo::config::DebugLevel> {
  using D = quelbo::config::DebugLevel;
  static constexpr std::array kList{Name{D::off, 0}, Name{D::on, 1}};
};

namespace quelbo::config {

// A rectangle on the game window in percent of its size: X and Width of the width,
// Y and Height of the height; X, Y is the top-left corner.
struct CropZone {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

// Every key of config.json. Mode, OcrEngine and Debug keep values this version does not
// know as written; they then act as hotkey, tesseract and off.
struct Config {
  std::string ApiURL;                 // review service base address, e.g. "https://host/api"
  json::Choice<Engine> OcrEngine;     // the engine that reads the slots
  std::string TesseractPath;          // the Tesseract program: a name looked up on PATH, or a path
  std::string Hotkey;                 // the capture hotkey as typed, e.g. "Alt+N"
  json::Choice<DetectionMode> Mode;   // when scans run
  int64_t UxScale = 0;                // the game's interface scale in percent, 70 to 100
  json::Choice<DebugLevel> Debug;     // debugging aids
  int64_t ResolutionX = 0;            // the game's width in pixels; 0 when unknown
  int64_t ResolutionY = 0;            // the game's height in pixels; 0 when unknown
  std::string MyNickname;             // the user's own nickname, whose reviews of themself are not sent
  int64_t WindowWidth = 0;            // the window's last normal width; 0 when never saved
  int64_t WindowHeight = 0;           // the window's last normal height; 0 when never saved
  int64_t WindowX = 0;                // the window's last normal left edge on the desktop
  int64_t WindowY = 0;                // the window's last normal top edge on the desktop
  bool WindowMaximised = false;       // the window was maximised when it closed
  std::vector<CropZone> Zones;        // the lobby slots in card order, one zone each
  std::vector<CropZone> ResultZones;  // the end-of-match name rows; kept, not read by this version
  // Files of older versions lack the next two: missing, they act as on and 2, and the file
  // is not rewritten for them.
  json::Choice<Alerts> FlaggedAlerts;  // notify when a scan finds a flagged player; any other text acts as on
  int64_t AlertThreshold = 0;          // flagged: rated at most this many stars by the user or on average

  // Whether the flagged-player notification is on.
  bool AlertsOn() const { return FlaggedAlerts.Known() != Alerts::off; }
  // The alert threshold in stars, 1 to 5: 2 when unset, out-of-range values clamped.
  int64_t FlagThreshold() const { return AlertThreshold == 0 ? 2 : std::clamp<int64_t>(AlertThreshold, 1, 5); }

  // True when both saved window dimensions are greater than 0.
  bool HasSavedWindowGeometry() const { return WindowWidth > 0 && WindowHeight > 0; }
  // The saved size where set (greater than 0), otherwise 1280 by 900.
  std::pair<int64_t, int64_t> InitialWindowSize() const {
    return {WindowWidth > 0 ? WindowWidth : 1280, WindowHeight > 0 ? WindowHeight : 900};
  }
};

// The review service address of a new settings file (a build setting).
std::string_view DefaultApiURL();

// config.json in the running executable's folder, or the bare name when that folder is unknown.
std::filesystem::path FilePath();

// A new record with every default (fresh zone lists on each call).
Config DefaultConfig();

// Reads the file afresh. A missing file yields the defaults, which are also written
// (a failed write is ignored). An unreadable or malformed file is an error and stays
// untouched. Empty fields are repaired and old pixel zones migrated; the file is then
// rewritten (a failed write is ignored).
Result<Config> LoadConfig(const std::filesystem::path& path);

// Writes the record with every key, two-space indentation and no final line break. The
// bytes go to a temporary file in the same folder that then replaces the old file, so a
// failed write leaves the old file as it was.
Status SaveConfig(const std::filesystem::path& path, const Config& config);

// Moves a settings file that failed to load to PATH.bad (replacing an older one), so
// that saving the settings in use never overwrites what the user wrote. Returns the
// new path; fails when the file cannot be moved.
Result<std::filesystem::path> KeepUnreadable(const std::filesystem::path& path);

}  // namespace quelbo::config

template <>
struct quelbo::json::Fields<quelbo::config::CropZone> {
  using Z = quelbo::config::CropZone;
  static constexpr auto kList =
      std::tuple{Field{"x", &Z::X}, Field{"y", &Z::Y}, Field{"width", &Z::Width}, Field{"height", &Z::Height}};
};

template <>
struct quelbo::json::Fields<quelbo::config::Config> {
  using C = quelbo::config::Config;
  static constexpr auto kList = std::tuple{
      Field{"api_url", &C::ApiURL},
      Field{"ocr_engine", &C::OcrEngine},
      Field{"tesseract_path", &C::TesseractPath},
      Field{"hotkey", &C::Hotkey},
      Field{"mode", &C::Mode},
      Field{"ux_scale", &C::UxScale},
      Field{"debug", &C::Debug},
      Field{"resolution_x", &C::ResolutionX},
      Field{"resolution_y", &C::ResolutionY},
      Field{"my_nickname", &C::MyNickname},
      Field{"window_width", &C::WindowWidth},
      Field{"window_height", &C::WindowHeight},
      Field{"window_x", &C::WindowX},
      Field{"window_y", &C::WindowY},
      Field{"window_maximised", &C::WindowMaximised},
      Field{"zones", &C::Zones},
      Field{"result_zones", &C::ResultZones},
      Field{"flagged_alerts", &C::FlaggedAlerts},
      Field{"alert_threshold", &C::AlertThreshold},
  };
};
