/*
 * Tests the watcher in two ways. WatcherTicks is driven with made-up tick times, and a scripted
 * Screen logs which checks and actions each tick ran. It checks the result screen and reports only
 * when a party is known, and otherwise checks the lobby and scans. Reports and scans are spaced by
 * gaps. AutoWatcher is then run on its own thread with real sleeps, to see it tick, drop ticks
 * missed during a slow scan, and stop.
 */
#include "app/watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace quelbo::app {
namespace {

using std::chrono::milliseconds;

// A screen whose answers the test sets, and a log of what the ticks did.
struct Screen {
  // False makes every tick do nothing at all.
  bool active = true;
  bool partyKnown = false;
  Result<bool> result = false;
  Result<bool> lobby = false;
  std::vector<std::string> done{};

  // Every lambda captures this, so the Screen must outlive the WatcherTicks built from it. The
  // checks log before returning the set answer.
  WatcherActions actions() {
    return WatcherActions{
        .isActive = [this] { return active; },
        .partyKnown = [this] { return partyKnown; },
        .isResultShowing =
            [this] {
              done.push_back("result?");
              return result;
            },
        .isLobbyShowing =
            [this] {
              done.push_back("lobby?");
              return lobby;
            },
        .reportMatchEnd = [this] { done.push_back("report"); },
        .scanLobby = [this] { done.push_back("scan"); },
    };
  }
};

// A time point this many milliseconds after the clock's epoch, so tick times are exact.
Clock::time_point at(int ms) { return Clock::time_point(milliseconds(ms)); }

TEST(WatcherTicks, IdleOutsideAutoMode) {
  Screen screen{.active = false, .lobby = true};
  // Default options: the tests below show a 5 s scan gap and a 2 s report gap.
  WatcherTicks ticks({}, screen.actions());
  ticks.tick(at(0));
  EXPECT_TRUE(screen.done.empty());
}

TEST(WatcherTicks, ScansTheLobbyAtMostEveryFiveSeconds) {
  Screen screen{.lobby = true};
  WatcherTicks ticks({}, screen.actions());
  // The first scan is at 1000. 5999 is only 4999 ms later, while 6000, exactly 5 s later, scans.
  // 11000 is 5 s after 6000, so a gap of exactly the scan gap is enough.
  for (int ms : {1000, 2000, 5999, 6000, 7000, 11000}) ticks.tick(at(ms));
  EXPECT_EQ(screen.done, (std::vector<std::string>{"lobby?", "scan", "lobby?", "lobby?", "lobby?", "scan", "lobby?",
                                                   "lobby?", "scan"}));
}

TEST(WatcherTicks, ReportsTheMatchEndMoreThanTwoSecondsApartOnlyWithAParty) {
  Screen screen{.result = true, .lobby = false};
  WatcherTicks ticks({}, screen.actions());
  ticks.tick(at(0));  // no party: the end-of-match screen is not even looked at
  EXPECT_EQ(screen.done, std::vector<std::string>{"lobby?"});

  screen.partyKnown = true;
  screen.done.clear();
  // Reports come at 1000 and 3001. 3000, exactly 2 s later, is too soon, so the report gap must be
  // exceeded, not just met.
  for (int ms : {1000, 2000, 3000, 3001}) ticks.tick(at(ms));
  // Exactly 2 s after the first report is not enough; the lobby check never runs meanwhile.
  EXPECT_EQ(screen.done, (std::vector<std::string>{"result?", "report", "result?", "result?", "result?", "report"}));
}

TEST(WatcherTicks, FailedResultCheckFallsBackToTheLobbyCheck) {
  // Both checks fail. A failed result check falls through to the lobby check, and a failed lobby
  // check scans nothing.
  Screen screen{.partyKnown = true, .result = Fail("no display"), .lobby = Fail("game window not found")};
  WatcherTicks ticks({}, screen.actions());
  ticks.tick(at(0));
  screen.lobby = true;
  // The lobby now shows, and no scan has happened yet, so this tick scans.
  ticks.tick(at(1000));
  EXPECT_EQ(screen.done, (std::vector<std::string>{"result?", "lobby?", "result?", "lobby?", "scan"}));
}

TEST(AutoWatcher, TicksOnItsThreadDropsLateTicksAndStops) {
  std::atomic<int> checks = 0;
  std::atomic<int> scans = 0;
  WatcherActions actions{
      .isActive = [] { return true; },
      .partyKnown = [] { return false; },
      .isResultShowing = [] { return Result<bool>(false); },
      .isLobbyShowing =
          [&] {
            ++checks;
            return Result<bool>(true);
          },
      .reportMatchEnd = [] {},
      .scanLobby =
          [&] {
            ++scans;
            std::this_thread::sleep_for(milliseconds(100));  // a scan far longer than a tick
          },
  };
  // With zero gaps every tick scans while the lobby shows. A 100 ms scan spans about twenty 5 ms
  // ticks.
  AutoWatcher watcher({.tick = milliseconds(5), .reportGap = milliseconds(0), .scanGap = milliseconds(0)}, actions);
  while (scans < 3) std::this_thread::sleep_for(milliseconds(5));
  // The test polls Finished after Stop instead of taking the thread as ended.
  watcher.Stop();
  while (!watcher.Finished()) std::this_thread::sleep_for(milliseconds(5));
  // Ticks missed during a scan are not made up afterwards: one check per scan.
  EXPECT_LE(checks.load(), scans.load() + 1);
}

}  // namespace
}  // namespace quelbo::app
