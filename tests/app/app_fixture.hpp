// What the App tests share: a screen that shows prepared zone readings (the one seam the
// tests replace), a shell that records what the App sends to the page, and a fixture
// with a real quelbo-service on loopback, a settings file and a started App.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "backend/reviews/client.hpp"
#include "service/service_process.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::app::testing {

using namespace std::chrono_literals;

// Each zone image is as wide as its zone number plus one, so a reading can be found for
// any image the App hands back.
class FakeScreen final : public ScreenReader {
 public:
  // What the zones read from now on (zone i reads readings[i]; missing zones read nothing).
  void Show(std::vector<ocr::OCRResult> readings) {
    std::lock_guard lock(m_mutex);
    m_readings = std::move(readings);
    m_captureError.reset();
  }
  void FailCapture(std::string message) {
    std::lock_guard lock(m_mutex);
    m_captureError = std::move(message);
  }
  // Which screens show, at which interface scale.
  void SetScreens(bool lobby, bool result, int scale = 100) {
    std::lock_guard lock(m_mutex);
    m_lobby = lobby;
    m_result = result;
    m_scale = scale;
  }
  int captures() const {
    std::lock_guard lock(m_mutex);
    return m_captures;
  }
  // How often every scale was compared, as after a find at an unsettled scale.
  int comparisons() const {
    std::lock_guard lock(m_mutex);
    return m_comparisons;
  }

  Result<capture::ZoneCapture> CaptureZones(const config::Config& config) override {
    std::lock_guard lock(m_mutex);
    ++m_captures;
    if (m_captureError) return Fail(*m_captureError);
    capture::ZoneCapture capture{.screen = capture::RgbaImage(16, 9), .zones = {}};
    for (size_t zone = 0; zone < config.Zones.size(); ++zone) capture.zones.emplace_back(int(zone) + 1, 1);
    return capture;
  }
  Result<std::vector<ocr::OCRResult>> ReadZones(const config::Config&,
                                                const std::vector<capture::RgbaImage>& zones) override {
    std::lock_guard lock(m_mutex);
    std::vector<ocr::OCRResult> results;
    for (const capture::RgbaImage& image : zones) {
      const size_t zone = size_t(image.width) - 1;
      results.push_back(zone < m_readings.size() ? m_readings[zone] : ocr::OCRResult{});
    }
    return results;
  }
  // Like the real templates, a neighbouring scale's passes too.
  Result<std::optional<int>> ShowingScale(const config::Config&, capture::GameScreen screen,
                                          std::span<const int> scales) override {
    std::lock_guard lock(m_mutex);
    if (!showing(screen)) return std::nullopt;
    for (const int scale : scales) {
      if (std::abs(scale - m_scale) <= 5) return scale;
    }
    return std::nullopt;
  }
  Result<std::optional<int>> NearestScale(const config::Config&, capture::GameScreen screen) override {
    std::lock_guard lock(m_mutex);
    ++m_comparisons;
    if (!showing(screen)) return std::nullopt;
    return m_scale;
  }
  Result<capture::RgbaImage> CaptureGameWindow() override { return capture::RgbaImage(16, 9); }

 private:
  bool showing(capture::GameScreen screen) const { return screen == capture::GameScreen::lobby ? m_lobby : m_result; }

  mutable std::mutex m_mutex;
  std::vector<ocr::OCRResult> m_readings;
  std::optional<std::string> m_captureError;
  bool m_lobby = false;
  bool m_result = false;
  int m_scale = 100;
  int m_captures = 0;
  int m_comparisons = 0;
};

struct Event {
  std::string name;
  json::Value payload;
  Clock::time_point emitted{};  // left out of comparisons
  bool operator==(const Event& other) const { return name == other.name && payload == other.payload; }
};

inline Event StatusEvent(std::string text) { return {"status", std::move(text)}; }

// Records events and answers window questions like a window that is never maximised.
class RecordingShell final : public Shell {
 public:
  void Emit(std::string_view event, json::Value payload) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(event), std::move(payload), Clock::now()});
    m_changed.notify_all();
  }
  Result<std::string> ShowMessage(const MessageDialog&) override { return std::string("Yes"); }
  bool IsMaximised() override { return maximised; }
  void Maximise() override { maximised = true; }
  Size GetSize() override { return size; }
  void SetSize(Size value) override { size = value; }
  Position GetPosition() override { return position; }
  void SetPosition(Position value) override { position = value; }
  Status OpenURL(std::string_view) override { return {}; }
  Status Notify(const DesktopNotification& notification) override {
    std::lock_guard lock(m_mutex);
    m_notifications.push_back(notification.title + "\n" + notification.body);
    return {};
  }

  // Hands over the events recorded so far and forgets them.
  std::vector<Event> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
  }
  // The events so far once `count` of them are named `name` (or after 60 s).
  std::vector<Event> WaitFor(std::string_view name, size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 60s, [&] { return size_t(std::ranges::count(m_events, name, &Event::name)) >= count; });
    return m_events;
  }

  // Hands over the notifications shown so far ("title\nbody") and forgets them.
  std::vector<std::string> TakeNotifications() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_notifications, {});
  }

  bool maximised = false;
  Size size;
  Position position;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  std::vector<std::string> m_notifications;
};

// A zone reading as the engine gives it: character line, nickname line.
inline ocr::OCRResult Reading(std::string character, std::string nickname) {
  return {std::move(character), std::move(nickname)};
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());  // debug pictures land in the test's folder
    StartService();
  }
  void TearDown() override {
    m_app.reset();
    std::filesystem::current_path(m_previousDirectory);
  }

  // A fresh service with a fresh database; the App's settings point at it.
  void StartService() {
    auto started = quelbo::testing::ServiceProcess::Start(
        {"--database", DatabaseURL(), "--downloads", (m_dir / "downloads").string(), "--rate-limit", "0"});
    ASSERT_TRUE(started) << started.error().message();
    m_service = std::move(*started);
  }
  std::string DatabaseURL() const { return "sqlite:" + (m_dir / "service.db").string(); }
  std::string ApiURL() const { return "http://127.0.0.1:" + std::to_string(m_service->port()) + "/api"; }

  // A watcher that never ticks within a test.
  static constexpr WatcherTiming kIdleWatcher{.tick = std::chrono::hours(24)};

  // Writes the settings (auto mode, which registers no hotkey, and four zones) after
  // `change`, then builds and starts the App, whose watcher idles unless `timing` says
  // otherwise. A real screen reader may take the fake screen's place.
  void StartApp(const std::function<void(config::Config&)>& change = {}, WatcherTiming timing = kIdleWatcher,
                std::unique_ptr<ScreenReader> realScreen = nullptr) {
    config::Config record = config::DefaultConfig();
    record.ApiURL = ApiURL();
    record.Mode = config::DetectionMode::automatic;
    record.Zones.resize(4, config::CropZone{.X = 10, .Y = 10, .Width = 10, .Height = 10});
    if (change) change(record);
    ASSERT_TRUE(config::SaveConfig(ConfigFile(), record));
    launch(timing, std::move(realScreen));
  }
  // Starts the App on a settings file that holds exactly `bytes`.
  void StartAppOnFile(std::string_view bytes) {
    std::ofstream(ConfigFile(), std::ios::binary) << bytes;
    launch({}, nullptr);
  }
  void launch(WatcherTiming timing, std::unique_ptr<ScreenReader> realScreen) {
    auto fake = std::make_unique<FakeScreen>();
    m_screen = realScreen ? nullptr : fake.get();
    m_app = std::make_unique<App>(AppParts{.configFile = ConfigFile(),
                                           .reviews = std::make_unique<reviews::Client>(ApiURL()),
                                           .screen = realScreen ? std::move(realScreen) : std::move(fake),
                                           .createHotkeys = &platform::HotkeyService::Create,
                                           .timing = timing});
    m_app->startup(m_shell);
    m_shell.Take();
  }
  std::filesystem::path ConfigFile() const { return m_dir / "config.json"; }

  // Makes the service know the players: one saved match with a review of each.
  void Seed(const std::vector<std::string>& nicknames, int64_t rating = 4) {
    std::vector<protocol::ReviewReq> written;
    for (const auto& nickname : nicknames) {
      written.push_back(
          {.Nickname = nickname, .Rating = rating, .Comment = "", .Role = protocol::ReviewRole::survivor, .Tags = ""});
    }
    auto saved = reviews::Client(ApiURL()).SaveMatch(nicknames, "", "", written);
    ASSERT_TRUE(saved) << saved.error().message();
  }

  // The number of player look-ups the service has answered for the App. The service logs
  // a request just after answering it, so this waits until the count has settled.
  int PlayerLookups() {
    auto lookups = [&] {
      const std::string log = m_service->Log();
      int found = 0;
      for (size_t at = log.find(kLookUpLine); at != std::string::npos; at = log.find(kLookUpLine, at + 1)) ++found;
      return found;
    };
    int count = lookups();
    for (int steady = 0; steady < 3;) {
      std::this_thread::sleep_for(50ms);
      const int now = lookups();
      steady = now == count ? steady + 1 : 0;
      count = now;
    }
    return count;
  }
  static constexpr std::string_view kLookUpLine = "\"POST\" \"/api/players\"";

  // Waits for the next second of the clock. A signed request carries the time in whole
  // seconds, and the service refuses the same request (same body) twice in one second as a
  // replay; tests that repeat a look-up on purpose wait this long between the two.
  static void NextSecond() {
    // The signer reads time(), whose coarse clock may lag the precise one: watch it directly.
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start) std::this_thread::sleep_for(10ms);
  }

  quelbo::testing::TempDir m_dir;
  std::filesystem::path m_previousDirectory;
  std::unique_ptr<quelbo::testing::ServiceProcess> m_service;
  RecordingShell m_shell;
  FakeScreen* m_screen = nullptr;
  std::unique_ptr<App> m_app;
};

}  // namespace quelbo::app::testing
