/*
 * Drives the auto-detect loop. AutoWatcher's thread wakes on a fixed grid of due times and passes
 * each one to WatcherTicks::tick, which gives a shown result screen priority over scanning the
 * lobby.
 */
#include "app/watcher.hpp"

#include <condition_variable>
#include <mutex>

#include "platform/log.hpp"

namespace quelbo::app {

void WatcherTicks::tick(Clock::time_point now) {
  if (!m_actions.isActive()) return;
  if (m_actions.partyKnown()) {
    Result<bool> result = m_actions.isResultShowing();
    // A failed result check falls through to the lobby check instead of ending the tick.
    if (result && *result) {
      if (!m_lastReport || now - *m_lastReport > m_timing.reportGap) {
        Log("Auto-detect: Result screen found!");
        m_lastReport = now;
        m_actions.reportMatchEnd();
      }
      return;
    }
  }
  Result<bool> lobby = m_actions.isLobbyShowing();
  if (!lobby) {
    Log("Auto-detect error: {}", lobby.error().message());
    return;
  }
  if (*lobby && (!m_lastScan || now - *m_lastScan >= m_timing.scanGap)) {
    Log("Auto-detect: Lobby found! Processing...");
    m_lastScan = now;
    m_actions.scanLobby();
  }
}

AutoWatcher::AutoWatcher(WatcherTiming timing, WatcherActions actions) {
  // m_finished is declared before m_thread, so the shared flag already exists when the lambda
  // copies it.
  m_thread = std::jthread([timing, actions = std::move(actions), finished = m_finished](std::stop_token stop) {
    WatcherTicks ticks(timing, actions);
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    Clock::time_point due = Clock::now() + timing.tick;
    std::unique_lock lock(mutex);
    while (true) {
      // The predicate is never true, so the wait ends only at the due time or on a stop request.
      wakeUp.wait_until(lock, stop, due, [] { return false; });
      if (stop.stop_requested()) break;
      ticks.tick(Clock::now());
      // For example, with a 1 s tick, due at 10 s and handling ending at 12.5 s, due advances to
      // 13 s.
      const Clock::time_point now = Clock::now();
      while (due <= now) due += timing.tick;  // drop the ticks missed meanwhile
    }
    finished->store(true);
  });
}

}  // namespace quelbo::app
