// The lobby scan: capture, read, merge with the party, look up the new players, publish.
#include "app/app.hpp"
#include "app/debug_pictures.hpp"
#include "app/flags.hpp"
#include "common/text.hpp"
#include "platform/log.hpp"

namespace quelbo::app {
namespace {

std::vector<FrontendPlayer> playersOf(const ScannedParty& scanned) {
  std::vector<FrontendPlayer> players;
  players.reserve(scanned.size());
  for (const ScannedCard& scannedCard : scanned) players.push_back(scannedCard.player);
  return players;
}

}  // namespace

Result<std::vector<ocr::OCRResult>> App::runOCR(const config::Config& config,
                                                const std::vector<capture::RgbaImage>& zones) {
  TRY_ASSIGN(std::vector<ocr::OCRResult> results, m_screen->ReadZones(config, zones));
  ocr::NormalizeResults(results);
  return results;
}

void App::processScreen() {
  {
    std::lock_guard lock(m_mu);
    if (m_party.lobbyOcrPaused) return;
  }
  const LiveConfig::Snapshot config = m_config.Get();
  emitStatus("Capturing screen...");
  Result<capture::ZoneCapture> capture = m_screen->CaptureZones(*config);
  if (!capture) {
    emitStatus("Capture error: " + capture.error().message());
    Log("Capture error: {}", capture.error().message());
    return;
  }
  emitStatus("Running OCR...");
  Result<std::vector<ocr::OCRResult>> results = runOCR(*config, capture->zones);
  if (!results) {
    emitStatus("OCR error: " + results.error().message());
    Log("OCR error: {}", results.error().message());
    return;
  }
  // The desktop waits for the window's thread: never under the party lock.
  for (const DesktopNotification& notification : mergeScan(*config, std::move(*results), *capture))
    showNotification(notification);
}

// Holds the party lock from the second pause test to the last event, across the look-up,
// so merges of scans that overlap run one after another.
std::vector<DesktopNotification> App::mergeScan(const config::Config& config, std::vector<ocr::OCRResult> results,
                                                const capture::ZoneCapture& capture) {
  std::lock_guard lock(m_mu);
  if (m_party.lobbyOcrPaused) return {};  // the party was saved while this scan read the screen
  std::vector<DesktopNotification> notifications;
  const std::vector<std::string> fetch = collectFetchList(m_party, results);
  const LookUpAnswer answer = lookUpPlayers(fetch);
  const ScannedParty scanned = mergeSlots(m_party, results, answer);
  switch (publishParty(m_party, scanned)) {
    case Publication::unchanged: break;
    case Publication::keepPrevious:
      Log("OCR found 0 names. Keeping previous lobby cache to preserve match data.");
      break;
    case Publication::publish:
      if (config.Debug.Value() == config::DebugLevel::on && !capture.screen.empty())
        saveDebugScreenshot(capture.screen);
      emit("lobby_detected", json::ToValue(playersOf(scanned)));
      notifications = alertFlaggedPlayers(config, scanned);
      break;
  }
  emitStatus(fmt::format("Done! Players found: {}", scanned.size()));
  return notifications;
}

LookUpAnswer App::lookUpPlayers(const std::vector<std::string>& nicknames) {
  if (nicknames.empty()) return {};
  Result<LookUpAnswer> answer = m_reviews->LookUpPlayers(nicknames);
  if (answer) return std::move(*answer);
  Log("Player look-up failed: {}", answer.error().message());
  // Only the ban answer itself, not an error that merely wraps one.
  if (answer.error().kind() == ErrorKind::banned) {
    emit("banned", std::string(kBannedText));
  } else {
    // The scan goes on with blank records; the page says why the ratings are missing.
    emitStatus("Review service unreachable: " + answer.error().message());
  }
  return {};
}

std::vector<DesktopNotification> App::alertFlaggedPlayers(const config::Config& config, const ScannedParty& scanned) {
  std::vector<DesktopNotification> notifications;
  if (!config.AlertsOn()) return notifications;
  for (const ScannedCard& card : scanned) {
    const std::string& nickname = card.player.Player.Nickname;
    if (card.player.IsAnonymous || nickname.empty() || text::EqualFold(nickname, config.MyNickname)) continue;
    std::optional<std::string> reason = FlagReason(card.player.Player, config.FlagThreshold());
    if (!reason || !m_party.alertedPlayers.insert(text::ToLower(nickname)).second) continue;
    emit("player_flagged", json::Value{{"nickname", nickname}, {"reason", *reason}});
    notifications.push_back({.title = "Flagged player in your lobby: " + nickname, .body = *reason});
  }
  return notifications;
}

void App::showNotification(const DesktopNotification& notification) {
  if (!m_shell) return;
  Status shown = m_shell->Notify(notification);
  if (!shown) Log("Failed to show the flagged-player notification: {}", shown.error().message());
}

void App::saveDebugScreenshot(const capture::RgbaImage& screen) {
  Result<std::filesystem::path> saved = saveScreensPicture("Party", screen);
  if (saved) {
    Log("Debug screenshot saved: {}", saved->string());
  } else {
    Log("Failed to save debug screenshot: {}", saved.error().message());
  }
}

}  // namespace quelbo::app
