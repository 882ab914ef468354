// The application object: the live settings, the party state, the lobby scan, the
// detection modes (hotkey and auto-detect watcher), slot corrections, match recording and
// the methods the page calls. Knows the window only through Shell.
//
// Threads: the shell's callbacks, one thread per page call, the hotkey service's thread
// and the watcher's thread all reach the App at once. The party state is guarded by one
// mutex that no operation holds while it takes another lock; the settings are shared as
// immutable snapshots (LiveConfig); applying the detection mode has a lock of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/live_config.hpp"
#include "app/page_records.hpp"
#include "app/party.hpp"
#include "app/scale_search.hpp"
#include "app/screen_reader.hpp"
#include "app/shell.hpp"
#include "app/watcher.hpp"
#include "backend/reviews/client.hpp"
#include "common/version.hpp"
#include "platform/hotkey.hpp"

namespace quelbo::app {

inline constexpr std::string_view kBannedText = "You have been banned for suspicious activity.";

// What an App is built from. RealParts() gives the real components around the given
// client of the review service; tests swap the screen, the settings file and the
// watcher's pace.
struct AppParts {
  std::filesystem::path configFile;
  // Required. Start-up points it at the address in the settings.
  std::unique_ptr<reviews::Client> reviews;
  std::unique_ptr<ScreenReader> screen;
  std::function<Result<std::unique_ptr<platform::HotkeyService>>()> createHotkeys;
  WatcherTiming timing;
};
AppParts RealParts(std::unique_ptr<reviews::Client> reviews);

class App {
 public:
  explicit App(AppParts parts);
  // Stops the watcher and the hotkey service and waits for their threads.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Start-up, once, before the page shows: cleans up after an update, loads the settings
  // (defaults when unreadable), points the review service client at the settings' address
  // and prepares the device keys, starts the hotkey service and applies the detection
  // mode. The shell must outlive the App's use of it.
  void startup(Shell& shell);
  // When the page has loaded: the saved window geometry, then the notices that waited for
  // a page to show them.
  void pageReady();
  // The saved window size and position, or maximised.
  void restoreWindowGeometry();
  // Before the window closes: remembers its state and geometry in the settings file.
  void saveWindowGeometry();

  // Every method the page may call, by name (see the methods below).
  MethodTable Methods();

  // Settings and detection modes.
  config::Config GetConfig() const;
  // Takes the mode as given; the hotkey unless empty; the scale within 70 to 100; a listed
  // engine (Tesseract in place of a PaddleOCR that is not installed). Other values keep
  // the current setting.
  Status UpdateConfig(const json::Choice<config::DetectionMode>& mode, const std::string& hotkey, int64_t scale,
                      const json::Choice<config::Engine>& engine);
  bool IsPaddleOCRAvailable() const;
  // Clears the party, tells the page, and scans; returns when the scan has finished.
  void TriggerManualCapture();
  // Looks for the end-of-match screen once; true (after reporting it) when it shows.
  Result<bool> CheckEndgameScreen();

  // Slot corrections; `card` is the card's position in the last published lobby.
  Status UpdatePlayerNickname(int64_t card, const std::string& oldNickname, const std::string& newNickname);
  Result<FrontendPlayer> RescanPlayer(int64_t card);

  // Match recording and the service.
  Status SaveParty();
  Status SaveMatchWithReviews(const std::string& killerNickname, const std::string& killerCharacter,
                              const std::vector<PlayerReviewInput>& survivorReviews,
                              const PlayerReviewInput& killerReview);
  Result<protocol::HistoryResponse> GetGamesHistory(int64_t page);
  // The page of matches with a player whose nickname contains `nickname` (any case).
  Result<protocol::HistoryResponse> SearchGamesHistory(const std::string& nickname, int64_t page);
  // This device's matches with each of the nicknames, by nickname; never-met ones absent.
  Result<std::map<std::string, protocol::MetBefore>> GetMetBefore(const std::vector<std::string>& nicknames);
  Result<protocol::PlayerInfo> GetPlayer(const std::string& nickname);
  std::vector<std::string> GetKillers() const;
  Status SaveMyNickname(const std::string& nickname);
  // The flagged-player alert: on or off, and the threshold in stars (1 to 5; other values
  // keep the current one).
  Status UpdateAlertSettings(bool on, int64_t threshold);
  std::string GetMyNickname() const;
  std::string GetCurrentVersion() const { return std::string(kVersion); }
  Result<protocol::UpdateInfo> CheckUpdate();
  Status ApplyUpdate(const std::string& address);

  // Scans the lobby and publishes what changed. Any thread.
  void processScreen();
  // Tells the page the match has ended, with the last lobby's nicknames.
  void processResult();
  // What a press of the capture hotkey does.
  void onHotkey();

  // A copy of the party state, for diagnostics and tests.
  PartyState PartySnapshot() const;

 private:
  void emit(std::string_view event, json::Value payload);
  void emitStatus(std::string_view text);
  // Tells the user something worth an alert: in the log now, on the page as a "notice"
  // event as soon as the page is ready. Any thread.
  void notify(std::string text);
  void sanitizeOcrEngine();
  void applyCurrentConfig();
  void registerHotkey(const config::Config& config);
  void tellHotkeyLimitation();
  WatcherActions watcherActions();
  Result<bool> isShowing(capture::GameScreen screen, ScaleSearch::Reach reach);
  void rememberScale(int scale);
  void saveResultScreenshot();
  Result<std::vector<ocr::OCRResult>> runOCR(const config::Config& config,
                                             const std::vector<capture::RgbaImage>& zones);
  // Returns the desktop notifications of flagged players, shown once the lock is released.
  std::vector<DesktopNotification> mergeScan(const config::Config& config, std::vector<ocr::OCRResult> results,
                                             const capture::ZoneCapture& capture);
  LookUpAnswer lookUpPlayers(const std::vector<std::string>& nicknames);
  // Tells the page of flagged players newly in the party and returns their desktop
  // notifications. Caller holds m_mu.
  std::vector<DesktopNotification> alertFlaggedPlayers(const config::Config& config, const ScannedParty& scanned);
  // Shows a notification without waiting on the party lock. Any thread.
  void showNotification(const DesktopNotification& notification);
  void saveDebugScreenshot(const capture::RgbaImage& screen);
  bool partyKnown() const;

  Shell* m_shell = nullptr;  // set once by startup
  LiveConfig m_config;
  std::unique_ptr<reviews::Client> m_reviews;
  std::unique_ptr<ScreenReader> m_screen;
  ScaleSearch m_scales;
  std::function<Result<std::unique_ptr<platform::HotkeyService>>()> m_createHotkeys;
  WatcherTiming m_timing;

  // Applying the detection mode: one run at a time.
  std::mutex m_applyMutex;
  std::unique_ptr<platform::HotkeyService> m_hotkeys;  // set once by startup; none without a display
  uint32_t m_currentHotkey = 0;                        // 0 when none is registered
  std::unique_ptr<AutoWatcher> m_watcher;
  std::vector<std::unique_ptr<AutoWatcher>> m_stoppedWatchers;  // finishing their last tick

  std::mutex m_noticeMutex;  // guards the three below
  bool m_pageReady = false;
  std::vector<std::string> m_heldNotices;
  bool m_toldHotkeyLimitation = false;

  mutable std::mutex m_mu;  // guards m_party and nothing else
  PartyState m_party;
};

}  // namespace quelbo::app
