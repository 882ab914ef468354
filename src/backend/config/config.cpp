#include "backend/config/config.hpp"

#include <cmath>

#include "platform/file.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace quelbo::config {
namespace {

const std::vector<CropZone> kDefaultZones = {
    {37.109, 15.277, 10.546, 11.805},
    {49.218, 15.277, 10.546, 11.805},
    {60.546, 15.277, 10.546, 11.805},
    {76.562, 11.111, 10.546, 13.888},
};

const std::vector<CropZone> kDefaultResultZones = {
    {13.4765625, 24.5833333, 25.9765625, 2.7777777}, {13.4765625, 35.7638888, 25.9765625, 2.7777777},
    {13.4765625, 46.875, 25.9765625, 2.7777777},     {13.4765625, 58.0555555, 25.9765625, 2.7777777},
    {13.4765625, 69.1666666, 25.9765625, 2.7777777},
};

// Fills the fields that an older or hand-written file may lack; true when any was empty.
bool repair(Config& config) {
  const Config defaults = DefaultConfig();
  bool repaired = false;
  auto fill = [&repaired](auto& field, bool empty, const auto& value) {
    if (!empty) return;
    field = value;
    repaired = true;
  };
  fill(config.ApiURL, config.ApiURL.empty(), defaults.ApiURL);
  fill(config.OcrEngine, config.OcrEngine.Spelled().empty(), defaults.OcrEngine);
  fill(config.Mode, config.Mode.Spelled().empty(), defaults.Mode);
  fill(config.Zones, config.Zones.empty(), defaults.Zones);
  fill(config.ResultZones, config.ResultZones.empty(), defaults.ResultZones);
  fill(config.UxScale, config.UxScale == 0, defaults.UxScale);

  return repaired;
}

// Old files stored the lobby zones in pixels of the game's resolution; converts them to
// percent. Only the first zone tells the two forms apart. True when converted.
bool migratePixelZones(Config& config) {
  if (config.Zones.empty() || !(config.Zones.front().X > 100) || config.ResolutionX <= 0) return false;
  if (config.ResolutionY <= 0) {
    Log("Config zones look like pixels but resolution_y is {}; zones left unchanged", config.ResolutionY);
    return false;
  }
  auto width = static_cast<double>(config.ResolutionX);
  auto height = static_cast<double>(config.ResolutionY);
  for (CropZone& zone : config.Zones) {
    zone.X = zone.X / width * 100;
    zone.Width = zone.Width / width * 100;
    zone.Y = zone.Y / height * 100;
    zone.Height = zone.Height / height * 100;
  }
  return true;
}

}  // namespace

std::string_view DefaultApiURL() { return QUELBO_DEFAULT_API_URL; }

std::filesystem::path FilePath() {
  auto executable = platform::ExecutablePath();
  if (!executable) return "config.json";
  return executable->parent_path() / "config.json";
}

Config DefaultConfig() {
  Config config;
  config.ApiURL = DefaultApiURL();
  config.OcrEngine = Engine::tesseract;
  config.TesseractPath = platform::kDefaultTesseractPath;
  config.Hotkey = QUELBO_DEFAULT_HOTKEY;  // the page shows the same where none is set
  config.Mode = DetectionMode::hotkey;
  config.UxScale = 100;
  config.ResolutionX = 2560;
  config.ResolutionY = 1440;
  config.Zones = kDefaultZones;
  config.ResultZones = kDefaultResultZones;
  config.FlaggedAlerts = Alerts::on;
  config.AlertThreshold = 2;
  return config;
}

Result<Config> LoadConfig(const std::filesystem::path& path) {
  auto bytes = file::Read(path);
  if (!bytes && bytes.error().kind() == ErrorKind::notFound) {
    Config defaults = DefaultConfig();
    // Unwritable: the defaults serve all the same, and the next change tries again.
    static_cast<void>(SaveConfig(path, defaults));
    return defaults;
  }
  if (!bytes) return Fail(bytes.error());
  auto decoded = json::Decode<Config>(*bytes, json::Trailing::ignore);
  if (!decoded) return FailWrap("invalid settings file " + path.string(), decoded.error());
  Config config = std::move(*decoded);
  bool repaired = repair(config);
  // Settings added later take their defaults in memory only: the file stays as written
  // until the user saves settings.
  if (config.FlaggedAlerts.Spelled().empty()) config.FlaggedAlerts = Alerts::on;
  if (config.AlertThreshold == 0) config.AlertThreshold = DefaultConfig().AlertThreshold;
  // Unwritable: the repaired record serves all the same, and the next change tries again.
  if (migratePixelZones(config) || repaired) static_cast<void>(SaveConfig(path, config));
  return config;
}

Status SaveConfig(const std::filesystem::path& path, const Config& config) {
  return file::WriteAtomically(path, json::Encode(config, json::Indent::twoSpaces));
}

Result<std::filesystem::path> KeepUnreadable(const std::filesystem::path& path) {
  std::filesystem::path kept = path;
  kept += ".bad";
  TRY(file::RenameDurably(path, kept));
  return kept;
}

}  // namespace quelbo::config
