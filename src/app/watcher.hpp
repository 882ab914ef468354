// The auto-detect watcher: a thread that looks at the screen once a tick, reports the end
// of a match while a party is known and scans the lobby while it shows, with at least a
// gap between two reports and between two scans.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "common/error.hpp"

namespace quelbo::app {

using Clock = std::chrono::steady_clock;

struct WatcherTiming {
  Clock::duration tick = std::chrono::seconds(1);
  Clock::duration reportGap = std::chrono::seconds(2);  // a report needs more than this
  Clock::duration scanGap = std::chrono::seconds(5);    // a scan needs at least this
};

// What a tick asks and does; each runs on the watcher's thread.
struct WatcherActions {
  std::function<bool()> isActive;    // auto mode
  std::function<bool()> partyKnown;  // a lobby has been published
  std::function<Result<bool>()> isResultShowing;
  std::function<Result<bool>()> isLobbyShowing;
  std::function<void()> reportMatchEnd;
  std::function<void()> scanLobby;
};

// One tick's decisions and the times of the last report and scan, both measured from
// their start. Owned by one watcher thread.
class WatcherTicks {
 public:
  WatcherTicks(WatcherTiming timing, WatcherActions actions) : m_timing(timing), m_actions(std::move(actions)) {}

  // Handles the tick that fell due at `now`.
  void tick(Clock::time_point now);

 private:
  WatcherTiming m_timing;
  WatcherActions m_actions;
  std::optional<Clock::time_point> m_lastReport;
  std::optional<Clock::time_point> m_lastScan;
};

// Runs WatcherTicks on a thread of its own until stopped. Ticks that fall due while a
// tick is still being handled are dropped.
class AutoWatcher {
 public:
  AutoWatcher(WatcherTiming timing, WatcherActions actions);
  // Stops the thread and waits for it.
  ~AutoWatcher() = default;

  // Asks the thread to end after its current tick; does not wait.
  void Stop() { m_thread.request_stop(); }
  // True once the thread has ended.
  bool Finished() const { return m_finished->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread m_thread;
};

}  // namespace quelbo::app
