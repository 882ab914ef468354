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
}

WatcherActions App::watcherActions() {
  return WatcherActions{
      .isActive =
          [this] {
            const LiveConfig::Snapshot config = m_config.Get();
            return config->ResolutionX != 0 && config->ResolutionY != 0 && isAutoMode(*config);
          },
      .partyKnown = [this] { return partyKnown(); },
      .isResultShowing = [this] { return m_screen->IsResultShowing(*m_config.Get()); },
      .isLobbyShowing = [this] { return m_screen->IsLobbyShowing(*m_config.Get()); },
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

void App::onHotkey() {
  Log("Hotkey pressed! Determining screen...");
  const LiveConfig::Snapshot config = m_config.Get();
  Result<bool> result = m_screen->IsResultShowing(*config);
  if (result && *result) {
    Log("Hotkey: Result screen detected!");
    processResult();
    return;
  }
  Result<bool> lobby = m_screen->IsLobbyShowing(*config);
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
  const LiveConfig::Snapshot config = m_config.Get();
  if (config->ResolutionX == 0 || config->ResolutionY == 0) return Fail("game resolution not configured");
  TRY_ASSIGN(const bool found, m_screen->IsResultShowing(*config));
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
