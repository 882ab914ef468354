/*
 * Tests the JSON settings file end to end: LoadConfig on missing, partial, complete, older,
 * pixel-zone and malformed files; SaveConfig's canonical output and its failure path;
 * KeepUnreadable; and Config's window and default helpers. File tests run in a TempDir and compare
 * the file's bytes before and after loading, which shows when the loader rewrites a file and when
 * it leaves it alone. kDefaultFile is the exact fresh text, and withValue swaps single values in
 * it.
 */
#include "backend/config/config.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <fstream>

#include "platform/file.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::config {
namespace {

using quelbo::testing::TempDir;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path& path) { return file::Read(path).value(); }

// A new file names the engine by its bare name on Linux and by the folder it is installed
// in beside the program on Windows.
#ifdef _WIN32
constexpr const char* kDefaultTesseractJson = R"("tesseract\\tesseract.exe")";
#else
constexpr const char* kDefaultTesseractJson = R"("tesseract")";
#endif

// These are the exact bytes of a freshly written file: two-space indent, 19 keys in a fixed order,
// and no trailing newline. withValue depends on its "key": value spacing.
const std::string kDefaultFile = R"({
  "api_url": ")" + std::string(DefaultApiURL()) +
                                 R"(",
  "ocr_engine": "tesseract",
  "tesseract_path": )" + std::string(kDefaultTesseractJson) +
                                 R"(,
  "hotkey": "Alt+N",
  "mode": "hotkey",
  "ux_scale": 100,
  "debug": 0,
  "resolution_x": 2560,
  "resolution_y": 1440,
  "my_nickname": "",
  "window_width": 0,
  "window_height": 0,
  "window_x": 0,
  "window_y": 0,
  "window_maximised": false,
  "zones": [
    {
      "x": 37.109,
      "y": 15.277,
      "width": 10.546,
      "height": 11.805
    },
    {
      "x": 49.218,
      "y": 15.277,
      "width": 10.546,
      "height": 11.805
    },
    {
      "x": 60.546,
      "y": 15.277,
      "width": 10.546,
      "height": 11.805
    },
    {
      "x": 76.562,
      "y": 11.111,
      "width": 10.546,
      "height": 13.888
    }
  ],
  "result_zones": [
    {
      "x": 13.4765625,
      "y": 24.5833333,
      "width": 25.9765625,
      "height": 2.7777777
    },
    {
      "x": 13.4765625,
      "y": 35.7638888,
      "width": 25.9765625,
      "height": 2.7777777
    },
    {
      "x": 13.4765625,
      "y": 46.875,
      "width": 25.9765625,
      "height": 2.7777777
    },
    {
      "x": 13.4765625,
      "y": 58.0555555,
      "width": 25.9765625,
      "height": 2.7777777
    },
    {
      "x": 13.4765625,
      "y": 69.1666666,
      "width": 25.9765625,
      "height": 2.7777777
    }
  ],
  "flagged_alerts": "on",
  "alert_threshold": 2
})";

TEST(LoadConfig, MissingFileGivesDefaultsAndWritesEveryKey) {
  TempDir dir;
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->Hotkey, "Alt+N");
  EXPECT_EQ(readFile(dir / "config.json"), kDefaultFile);
#ifndef _WIN32  // Windows files have access rules of their folder, not permission bits
  // On POSIX the new file must be readable and writable by its owner only, with no group or other
  // bits set.
  EXPECT_EQ(std::filesystem::status(dir / "config.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST(LoadConfig, RepairsOnlyTheRepairableFieldsAndRewrites) {
  TempDir dir;
  // A null ocr_engine and an empty mode are repaired to their defaults, and the missing api_url,
  // ux_scale and zone lists are filled in. The missing hotkey, tesseract_path, resolution and
  // debug stay empty or zero. The rewritten file holds all 19 keys and keeps the nickname.
  writeFile(dir / "config.json", R"({"my_nickname":"Me","ocr_engine":null,"mode":""})");
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->MyNickname, "Me");
  EXPECT_EQ(config->ApiURL, DefaultApiURL());
  EXPECT_EQ(config->OcrEngine.Spelled(), "tesseract");
  EXPECT_EQ(config->Mode.Spelled(), "hotkey");
  EXPECT_EQ(config->UxScale, 100);
  EXPECT_EQ(config->Zones.size(), 4u);
  EXPECT_EQ(config->ResultZones.size(), 5u);
  EXPECT_EQ(config->Hotkey, "");
  EXPECT_EQ(config->TesseractPath, "");
  EXPECT_EQ(config->ResolutionX, 0);
  EXPECT_EQ(config->ResolutionY, 0);
  EXPECT_EQ(config->Debug.Spelled(), 0);
  auto reread = json::Parse(readFile(dir / "config.json"));
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->size(), 19u);
  EXPECT_EQ((*reread)["my_nickname"], "Me");
}

TEST(LoadConfig, CompleteFileIsNotRewritten) {
  TempDir dir;
  std::string userFormatted = kDefaultFile;
  // The 17 replaced characters are exactly "hotkey": "Alt+N". The new text spells the key in
  // capitals with odd spacing, which LoadConfig still reads as the hotkey. Text after the object
  // is ignored and does not cause a rewrite.
  userFormatted.replace(userFormatted.find("\"hotkey\": \"Alt+N\""), 17, "\"HOTKEY\" :   \"Ctrl+K\"");
  userFormatted += "\n\ntrailing notes are ignored";
  writeFile(dir / "config.json", userFormatted);
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->Hotkey, "Ctrl+K");
  EXPECT_EQ(readFile(dir / "config.json"), userFormatted);

  // Saving writes the lower-case key with the standard spacing, so the user's spelling of the key
  // does not survive a save.
  ASSERT_TRUE(SaveConfig(dir / "config.json", *config));
  std::string saved = readFile(dir / "config.json");
  EXPECT_NE(saved.find("\"hotkey\": \"Ctrl+K\""), std::string::npos);
  EXPECT_EQ(saved.find("HOTKEY"), std::string::npos);
}

std::string withValue(std::string file, const std::string& key, const std::string& from, const std::string& to) {
  const std::string old = "\"" + key + "\": " + from;
  file.replace(file.find(old), old.size(), "\"" + key + "\": " + to);
  return file;
}

// A file written before the flagged-player alert existed reads as alerts on at 2 stars and
// stays as it was; saving adds the two keys.
TEST(LoadConfig, FileWithoutAlertSettingsActsAsOnAndIsNotRewritten) {
  TempDir dir;
  std::string older = kDefaultFile;
  // Cuts from the comma before flagged_alerts to the end and closes the object, which removes both
  // alert keys.
  older.replace(older.find(",\n  \"flagged_alerts\""), std::string::npos, "\n}");
  writeFile(dir / "config.json", older);
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_TRUE(config->AlertsOn());
  EXPECT_EQ(config->FlagThreshold(), 2);
  EXPECT_EQ(readFile(dir / "config.json"), older);
  ASSERT_TRUE(SaveConfig(dir / "config.json", *config));
  EXPECT_NE(readFile(dir / "config.json").find("\"flagged_alerts\": \"on\",\n  \"alert_threshold\": 2"),
            std::string::npos);

  struct Case {
    std::string alerts;
    int64_t threshold;
    bool on;
    int64_t effective;
  };
  // Off stays off with threshold 3. On with 9 gives an effective threshold of 5. An unknown
  // spelling acts as on, and -1 becomes 1. Loading never rewrites the file.
  for (const Case& test : {Case{"\"off\"", 3, false, 3}, Case{"\"on\"", 9, true, 5}, Case{"\"later\"", -1, true, 1}}) {
    SCOPED_TRACE(test.alerts);
    std::string file = withValue(kDefaultFile, "flagged_alerts", "\"on\"", test.alerts);
    file = withValue(file, "alert_threshold", "2", std::to_string(test.threshold));
    writeFile(dir / "config.json", file);
    auto read = LoadConfig(dir / "config.json");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->AlertsOn(), test.on);
    EXPECT_EQ(read->FlagThreshold(), test.effective);
    EXPECT_EQ(readFile(dir / "config.json"), file);
  }
}

TEST(LoadConfig, ReadsTheListedSpellingsOfModeEngineAndDebug) {
  TempDir dir;
  std::string file = withValue(kDefaultFile, "mode", "\"hotkey\"", "\"auto\"");
  file = withValue(file, "ocr_engine", "\"tesseract\"", "\"paddleocr\"");
  file = withValue(file, "debug", "0", "1");
  writeFile(dir / "config.json", file);
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->Mode.Value(), DetectionMode::automatic);
  EXPECT_EQ(config->OcrEngine.Value(), Engine::paddleocr);
  EXPECT_EQ(config->Debug.Value(), DebugLevel::on);
  EXPECT_EQ(DefaultConfig().Mode.Value(), DetectionMode::hotkey);
  EXPECT_EQ(DefaultConfig().OcrEngine.Value(), Engine::tesseract);
  EXPECT_EQ(DefaultConfig().Debug.Value(), DebugLevel::off);
}

// Newer versions and hand edits may write values this version does not know: they act as
// the defaults but stay in the file as written, through loading and saving.
TEST(LoadConfig, KeepsUnknownModeEngineAndDebugAsWritten) {
  TempDir dir;
  // "Auto" differs from the known "auto" only in case and is still unknown. The values fall back
  // to defaults, but the written spellings are kept, so saving reproduces the file byte for byte.
  std::string file = withValue(kDefaultFile, "mode", "\"hotkey\"", "\"Auto\"");
  file = withValue(file, "ocr_engine", "\"tesseract\"", "\"paddlellm\"");
  file = withValue(file, "debug", "0", "2");
  writeFile(dir / "config.json", file);
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->Mode.Value(), DetectionMode::hotkey);
  EXPECT_EQ(config->OcrEngine.Value(), Engine::tesseract);
  EXPECT_EQ(config->Debug.Value(), DebugLevel::off);
  EXPECT_EQ(readFile(dir / "config.json"), file);

  ASSERT_TRUE(SaveConfig(dir / "config.json", *config));
  EXPECT_EQ(readFile(dir / "config.json"), file);
}

// Builds a compact one-line file with zones in pixels, where std::to_string writes firstX with six
// decimals. It has api_url, ocr_engine, mode, ux_scale and both zone lists, but no hotkey or
// debug.
std::string pixelZonesFile(double firstX, int resolutionX, int resolutionY) {
  return R"({"api_url":"https://a/api","ocr_engine":"tesseract","mode":"hotkey","ux_scale":100,)"
         R"("resolution_x":)" +
         std::to_string(resolutionX) + R"(,"resolution_y":)" + std::to_string(resolutionY) + R"(,"zones":[{"x":)" +
         std::to_string(firstX) +
         R"(,"y":220,"width":270,"height":170},)"
         R"({"x":1260,"y":220,"width":270,"height":170}],)"
         R"("result_zones":[{"x":345,"y":354,"width":665,"height":40}]})";
}

TEST(LoadConfig, MigratesPixelZonesToPercent) {
  TempDir dir;
  writeFile(dir / "config.json", pixelZonesFile(950, 2560, 1440));
  auto config = LoadConfig(dir / "config.json");
  ASSERT_TRUE(config) << config.error().message();
  // x is 950 / 2560 * 100 = 37.109375, and y is divided by the height instead (220 / 1440 * 100).
  // The result zone keeps its pixel value of 345, and the rewritten file shows the new percentage.
  EXPECT_EQ(config->Zones[0].X, 37.109375);
  EXPECT_EQ(config->Zones[0].Y, 220.0 / 1440 * 100);
  EXPECT_EQ(config->Zones[1].X, 1260.0 / 2560 * 100);
  EXPECT_EQ(config->Zones[1].Height, 170.0 / 1440 * 100);
  EXPECT_EQ(config->ResultZones[0].X, 345);
  EXPECT_NE(readFile(dir / "config.json").find("\"x\": 37.109375"), std::string::npos);
}

TEST(LoadConfig, LeavesZonesAloneWhenTheyCannotBePixelsOrResolutionIsMissing) {
  struct Case {
    double firstX;
    int resolutionX;
    int resolutionY;
  };
  // A first zone at x 100 leaves every zone as read, even though the second zone's x is 1260. A
  // zero or negative resolution stops the migration. None of these files is rewritten, although
  // they lack keys such as hotkey.
  for (Case c : {Case{100, 2560, 1440}, Case{950, 0, 1440}, Case{950, 2560, 0}, Case{950, 2560, -4}}) {
    SCOPED_TRACE(::testing::Message() << c.firstX << " " << c.resolutionX << "x" << c.resolutionY);
    TempDir dir;
    std::string original = pixelZonesFile(c.firstX, c.resolutionX, c.resolutionY);
    writeFile(dir / "config.json", original);
    auto config = LoadConfig(dir / "config.json");
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->Zones[0].X, c.firstX);
    EXPECT_EQ(config->Zones[0].Width, 270);
    EXPECT_EQ(readFile(dir / "config.json"), original);
  }
}

TEST(LoadConfig, MalformedFilesAreErrorsAndStayUntouched) {
  // Covers empty and blank text, a string and a fractional ux_scale, a top-level array, an
  // unclosed object, leading 0xFF 0xFE bytes, and mode, ocr_engine and debug of the wrong JSON
  // type, including debug as the string "1" or as true.
  for (std::string bad :
       {"", "   ", "{\"ux_scale\":\"100\"}", "{\"ux_scale\":1.5}", "[1,2]", "{\"zones\":{}", "\xff\xfe{}",
        "{\"mode\":1}", "{\"ocr_engine\":[]}", "{\"debug\":\"1\"}", "{\"debug\":true}"}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    writeFile(dir / "config.json", bad);
    auto config = LoadConfig(dir / "config.json");
    EXPECT_FALSE(config);
    EXPECT_EQ(readFile(dir / "config.json"), bad);
  }
}

#ifndef _WIN32  // a file size limit (the stand-in for a full disk) exists on POSIX systems only
TEST(SaveConfig, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  writeFile(dir / "config.json", "old settings");
  // A file size limit makes write() fail like a full disk does.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit tiny = previous;
  tiny.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &tiny);
  // SIGXFSZ is ignored because its default action ends the process. The limit and the handler are
  // both restored before any assertion can return early.
  Status saved = SaveConfig(dir / "config.json", DefaultConfig());
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("cannot write"), std::string::npos) << saved.error().message();
  EXPECT_EQ(readFile(dir / "config.json"), "old settings");
  // The directory still holds just the one file, so a failed save leaves no temporary or partial
  // file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
#endif

TEST(KeepUnreadable, MovesTheFileToBadReplacingAnOlderOne) {
  TempDir dir;
  writeFile(dir / "config.json", "{,}");
  writeFile(dir / "config.json.bad", "older");
  // The unreadable file replaces an existing config.json.bad, and config.json is gone. A second
  // call with nothing to move fails with a rename error and leaves the .bad copy as it was.
  auto kept = KeepUnreadable(dir / "config.json");
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(*kept, dir / "config.json.bad");
  EXPECT_EQ(readFile(dir / "config.json.bad"), "{,}");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
  auto missing = KeepUnreadable(dir / "config.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("cannot rename"), std::string::npos) << missing.error().message();
  EXPECT_EQ(readFile(dir / "config.json.bad"), "{,}");
}

TEST(Config, WindowGeometryHelpers) {
  Config config;
  config.WindowWidth = -5;
  config.WindowHeight = 700;
  // A width of -5 falls back to 1280 while the height 700 is kept. Saved geometry counts as
  // missing with that width and as present once the width is 1000.
  EXPECT_EQ(config.InitialWindowSize(), (std::pair<int64_t, int64_t>{1280, 700}));
  EXPECT_FALSE(config.HasSavedWindowGeometry());
  config.WindowWidth = 1000;
  EXPECT_TRUE(config.HasSavedWindowGeometry());
  EXPECT_EQ(DefaultConfig().InitialWindowSize(), (std::pair<int64_t, int64_t>{1280, 900}));
}

TEST(Config, DefaultsDoNotShareZoneLists) {
  Config a = DefaultConfig();
  Config b = DefaultConfig();
  // Changing one default's zone must not reach another, so each DefaultConfig call builds its own
  // zone list.
  a.Zones[0].X = 1;
  EXPECT_EQ(b.Zones[0].X, 37.109);
}

}  // namespace
}  // namespace quelbo::config
