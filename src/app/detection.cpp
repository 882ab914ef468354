// When scans run and when the end of a match is reported: the hotkey, the auto-detect
// watcher, the page's refresh and end-of-match check, and the settings that choose them.
#include "app/app.hpp"
#include "app/debug_pictures.hpp"
#include "app/hotkey_text.hpp"
#include "platform/log.hpp"

namespace quelbo::app {
namespace {

bool isAutoMode(const config::Config& config) { return config.Mode.Value() == config::DetectionMode::automatic; }

}  // namespace

void App::applyCurrentConfig() {
  std::lock_guard lock(m_applyMutex);
  if (m_watcher) {
    m_watcher->Stop();  // it may finish a tick in progress alongside its successor
    m_stoppedWatchers.push_back(std::move(m_watcher));
  }
  std::erase_if(m_stoppedWatchers, [](const auto& watcher) { return watcher->Finished(); });
  if (m_currentHotkey != 0) {
    m_hotkeys->Unregister(m_currentHotkey);
    m_currentHotkey = 0;
  }
  m_watcher = std::make_unique<AutoWatcher>(m_timing, watcherActions());

  const LiveConfig::Snapshot config = m_config.Get();
  if (isAutoMode(*config)) {
    Log("Starting auto-detect mode watcher...");
    emitStatus(fmt::format("Auto-detect ON (Scale {}%)", config->UxScale));
  } else {
    registerHotkey(*config);
  }
}

// Caller holds m_applyMutex.
void App::registerHotkey(const config::Config& config) {
  const platform::KeyCombination combination = parseHotkey(config.Hotkey);
  if (combination.virtualKey == 0) {
    Log("Invalid hotkey configuration");
    emitStatus("Invalid hotkey configuration");
    return;
  }
  Result<uint32_t> id = Fail("the hotkey service is not running");
  if (m_hotkeys) id = m_hotkeys->Register(combination, [this] { onHotkey(); });
  if (!id) {
    Log("Failed to register hotkey: {}", id.error().message());
    emitStatus("Failed to register hotkey");
    return;
  }
  m_currentHotkey = *id;
  Log("Hotkey {} registered.", config.Hotkey);
  emitStatus(fmt::format("Waiting for {}...", config.Hotkey));
  tellHotkeyLimitation();
}

// Once a run: where the hotkey cannot be heard on this desktop.
void App::tellHotkeyLimitation() {
  std::optional<std::string> limitation = m_hotkeys->Limitation();
  if (!limitation) return;
  {
    std::lock_guard lock(m_noticeMutex);
    if (std::exchange(m_toldHotkeyLimitation, true)) return;
  }
  notify(std::move(*limitation));
}

WatcherActions App::watcherActions() {
  // Each tick tries one scale besides the configured one, which keeps a tick cheap.
  return WatcherActions{
      .isActive = [this] { return isAutoMode(*m_config.Get()); },
      .partyKnown = [this] { return partyKnown(); },
      .isResultShowing = [this] { return isShowing(capture::GameScreen::result, ScaleSearch::Reach::oneMore); },
      .isLobbyShowing = [this] { return isShowing(capture::GameScreen::lobby, ScaleSearch::Reach::oneMore); },
      .reportMatchEnd =
          [this] {
            if (m_config.Get()->Debug.Value() == config::DebugLevel::on) saveResultScreenshot();
            processResult();
          },
      .scanLobby = [this] { processScreen(); },
  };
}

// A failed capture or write is of no interest: the picture is only a debugging aid.
void App::saveResultScreenshot() {
  if (Result<capture::RgbaImage> picture = m_screen->CaptureGameWindow()) {
    [[maybe_unused]] auto ignored = saveScreensPicture("Result", *picture);
  }
}

Result<bool> App::isShowing(capture::GameScreen screen, ScaleSearch::Reach reach) {
  TRY_ASSIGN(const ScaleSearch::Answer answer, m_scales.Look(*m_screen, *m_config.Get(), screen, reach));
  if (answer.newScale) rememberScale(*answer.newScale);
  return answer.showing;
}

// The game's own interface scale, found on screen, replaces the configured one.
void App::rememberScale(int scale) {
  Status saved = m_config.Update([&](config::Config& record) { record.UxScale = scale; });
  if (!saved) Log("Failed to save the interface scale: {}", saved.error().message());
  Log("Interface scale {}% found on screen; it is the setting from now on.", scale);
  emit("scale_detected", scale);
}

void App::onHotkey() {
  Log("Hotkey pressed! Determining screen...");
  Result<bool> result = isShowing(capture::GameScreen::result, ScaleSearch::Reach::all);
  if (result && *result) {
    Log("Hotkey: Result screen detected!");
    processResult();
    return;
  }
  Result<bool> lobby = isShowing(capture::GameScreen::lobby, ScaleSearch::Reach::all);
  if (lobby && *lobby) {
    Log("Hotkey: Lobby detected!");
  } else {
    Log("Hotkey: Result not detected, defaulting to Lobby screen...");
  }
  processScreen();
}

void App::processResult() {
  emitStatus("Match ended! Unlocking forms...");
  json::Value nicknames;
  {
    std::lock_guard lock(m_mu);
    // null when no party is known, as the page has always received it.
    if (!m_party.lastLobby.empty()) nicknames = json::ToValue(nicknamesOf(m_party.lastLobby));
  }
  emit("match_ended", std::move(nicknames));
}

void App::TriggerManualCapture() {
  {
    std::lock_guard lock(m_mu);
    clearLobbyState(m_party);
  }
  emit("party_saved", false);
  emit("match_reset", nullptr);
  processScreen();
}

Result<bool> App::CheckEndgameScreen() {
  if (!partyKnown()) return Fail("no active party detected");
  TRY_ASSIGN(const bool found, isShowing(capture::GameScreen::result, ScaleSearch::Reach::all));
  if (!found) return false;
  processResult();
  return true;
}

Status App::UpdateConfig(const json::Choice<config::DetectionMode>& mode, const std::string& hotkey, int64_t scale,
                         const json::Choice<config::Engine>& engine) {
  std::optional<config::Engine> chosenEngine = engine.Known();
  if (chosenEngine == config::Engine::paddleocr && !IsPaddleOCRAvailable()) chosenEngine = config::Engine::tesseract;
  TRY(m_config.Update([&](config::Config& record) {
    record.Mode = mode;
    if (!hotkey.empty()) record.Hotkey = hotkey;
    if (scale >= 70 && scale <= 100) record.UxScale = scale;
    if (chosenEngine) record.OcrEngine = *chosenEngine;
  }));
  applyCurrentConfig();
  return {};
}

}  // namespace quelbo::app
