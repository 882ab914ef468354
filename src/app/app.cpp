/*
 * Starts the App and keeps its smaller state: start-up loads the settings and prepares the review
 * client, the hotkey service and the detection mode; notices wait until the page is ready; window
 * geometry goes to and from the settings. Settings are read as LiveConfig snapshots and changed
 * through its Update; failed saves in start-up and window code are only logged, while the page's
 * setters return them.
 */
#include "app/app.hpp"

#include "backend/ocr/characters.hpp"
#include "backend/ocr/paddleocr.hpp"
#include "backend/updater/updater.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace quelbo::app {
namespace {

// An engine that earlier versions offered; its settings now choose Tesseract.
constexpr std::string_view kRetiredEngine = "paddlellm";

}  // namespace

// The hotkey service is made later, by startup through the factory; timing keeps its defaults.
AppParts RealParts(std::unique_ptr<reviews::Client> reviews) {
  return AppParts{
      .configFile = config::FilePath(),
      .reviews = std::move(reviews),
      .screen = MakeScreenReader(),
      .createHotkeys = &platform::HotkeyService::Create,
      .timing = {},
  };
}

// Only takes over the parts; nothing runs until startup.
App::App(AppParts parts)
    : m_config(std::move(parts.configFile)), m_reviews(std::move(parts.reviews)), m_screen(std::move(parts.screen)),
      m_createHotkeys(std::move(parts.createHotkeys)), m_timing(parts.timing) {}

App::~App() {
  // Their threads call into the App: end them while every member is still whole.
  {
    // Under the apply lock, so applyCurrentConfig cannot install a watcher while the old ones are
    // destroyed.
    std::lock_guard lock(m_applyMutex);
    m_watcher.reset();
    m_stoppedWatchers.clear();
  }
  m_hotkeys.reset();
}

// Order matters: the shell first so start-up events reach it, settings before their readers, and
// applyCurrentConfig last since it needs the settings and the hotkey service. Failed key
// preparation or hotkey start-up is only logged.
void App::startup(Shell& shell) {
  m_shell = &shell;
  updater::CleanOldExecutable();
  if (Result<config::Config> loaded = config::LoadConfig(m_config.file())) {
    m_config.Reset(std::move(*loaded));
  } else {
    Log("Failed to load config: {}", loaded.error().message());
    config::Config defaults = config::DefaultConfig();
    // Unreadable settings fall back to defaults with the platform's Tesseract path.
    defaults.TesseractPath = platform::kDefaultTesseractPath;
    m_config.Reset(std::move(defaults), LiveConfig::FileState::unreadable);
  }
  sanitizeOcrEngine();
  m_reviews->SetBaseAddress(m_config.Get()->ApiURL);
  if (Status keys = m_reviews->PrepareKeys(); !keys)
    Log("Failed to prepare the device keys: {}", keys.error().message());
  if (auto hotkeys = m_createHotkeys()) {
    m_hotkeys = std::move(*hotkeys);
  } else {
    Log("Failed to start the hotkey service: {}", hotkeys.error().message());
  }
  applyCurrentConfig();
}

// Falls back to Tesseract when the file spells the retired engine or names PaddleOCR where none is
// installed.
void App::sanitizeOcrEngine() {
  const LiveConfig::Snapshot current = m_config.Get();
  if (!current) return;
  const json::Choice<config::Engine>& engine = current->OcrEngine;
  const bool retired = engine.Spelled() == kRetiredEngine;
  const bool missing = engine.Known() == config::Engine::paddleocr && !IsPaddleOCRAvailable();
  if (!retired && !missing) return;
  Status saved = m_config.Update([](config::Config& record) { record.OcrEngine = config::Engine::tesseract; });
  if (!saved) Log("Failed to save OCR engine fallback: {}", saved.error().message());
}

// m_pageReady is set and the held notices taken under the lock notify checks, so each notice is
// either taken here or emitted by notify, never lost between; emitting waits until the lock is
// released.
void App::pageReady() {
  restoreWindowGeometry();
  std::vector<std::string> held;
  {
    std::lock_guard lock(m_noticeMutex);
    m_pageReady = true;
    held = std::exchange(m_heldNotices, {});
  }
  for (std::string& text : held) emit("notice", std::move(text));
}

void App::notify(std::string text) {
  Log("{}", text);
  {
    // Events sent before the page has loaded never reach it.
    std::lock_guard lock(m_noticeMutex);
    if (!m_pageReady) {
      m_heldNotices.push_back(std::move(text));
      return;
    }
  }
  emit("notice", std::move(text));
}

void App::restoreWindowGeometry() {
  const LiveConfig::Snapshot current = m_config.Get();
  if (!current || !m_shell || !current->HasSavedWindowGeometry()) return;
  if (current->WindowMaximised) {
    m_shell->Maximise();
    return;
  }
  m_shell->SetSize({static_cast<int>(current->WindowWidth), static_cast<int>(current->WindowHeight)});
  m_shell->SetPosition({static_cast<int>(current->WindowX), static_cast<int>(current->WindowY)});
}

void App::saveWindowGeometry() {
  if (!m_config.Get() || !m_shell) return;
  // Ask the window first: its answers may wait for the window's thread.
  const bool maximised = m_shell->IsMaximised();
  Size size;
  Position position;
  if (!maximised) {
    size = m_shell->GetSize();
    position = m_shell->GetPosition();
  }
  // The lambda only copies values read above, so no window call runs inside the update.
  Status saved = m_config.Update([&](config::Config& record) {
    record.WindowMaximised = maximised;
    if (maximised) return;  // keep the last normal geometry
    record.WindowWidth = size.width;
    record.WindowHeight = size.height;
    record.WindowX = position.x;
    record.WindowY = position.y;
  });
  if (!saved) Log("Failed to save window geometry: {}", saved.error().message());
}

// Without a shell, before startup, the event is dropped.
void App::emit(std::string_view event, json::Value payload) {
  if (m_shell) m_shell->Emit(event, std::move(payload));
}

void App::emitStatus(std::string_view text) { emit("status", std::string(text)); }

PartyState App::PartySnapshot() const {
  std::lock_guard lock(m_mu);
  return m_party;
}

bool App::partyKnown() const {
  std::lock_guard lock(m_mu);
  // Known once a lobby has been published.
  return !m_party.lastLobby.empty();
}

config::Config App::GetConfig() const {
  const LiveConfig::Snapshot current = m_config.Get();
  return current ? *current : config::Config{};
}

bool App::IsPaddleOCRAvailable() const { return ocr::PaddleOCRPath().has_value(); }

std::vector<std::string> App::GetKillers() const { return ocr::KillerNames().at("en"); }

Status App::SaveMyNickname(const std::string& nickname) {
  return m_config.Update([&](config::Config& record) { record.MyNickname = nickname; });
}

Status App::UpdateAlertSettings(bool on, int64_t threshold) {
  return m_config.Update([&](config::Config& record) {
    record.FlaggedAlerts = on ? config::Alerts::on : config::Alerts::off;
    // A threshold such as 0 or 6 keeps the stored one; the switch is always written.
    if (threshold >= 1 && threshold <= 5) record.AlertThreshold = threshold;
  });
}

std::string App::GetMyNickname() const { return GetConfig().MyNickname; }

}  // namespace quelbo::app
