#include "shell/main_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace quelbo::shell {
namespace {

// Runs the default main context until `done` or a bounded number of iterations.
void spin(const std::function<bool()>& done) {
  for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainQueue, RunsTasksFromManyThreadsInPostingOrderPerThread) {
  MainQueue queue;
  std::vector<std::pair<int, int>> ran;  // (thread, sequence), touched on the main thread only
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 100; ++i) queue.Post([&, t, i] { ran.emplace_back(t, i); });
      });
    }
  }
  spin([&] { return ran.size() == 400; });
  ASSERT_EQ(ran.size(), 400u);
  std::vector<int> last(4, -1);
  for (auto [t, i] : ran) {
    EXPECT_EQ(i, last[t] + 1);
    last[t] = i;
  }
}

TEST(MainQueue, CallAnswersFromTheMainThreadAndDirectlyOnIt) {
  MainQueue queue;
  EXPECT_EQ(queue.Call([] { return 5; }), 5);  // on the main thread: no waiting

  std::atomic<bool> finished = false;
  std::optional<bool> ranOnMain;
  std::jthread caller([&] {
    ranOnMain = queue.Call([&] { return queue.OnMainThread(); });
    finished = true;
  });
  spin([&] { return finished.load(); });
  caller.join();
  EXPECT_EQ(ranOnMain, true);
}

TEST(MainQueue, ClosingWakesWaitersAndRefusesTasks) {
  MainQueue queue;
  std::atomic<bool> posted = false;
  std::optional<int> answer = 1;
  std::jthread caller([&] {
    posted = true;
    answer = queue.Call([] { return 7; });
  });
  while (!posted) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.Close();  // the pending call is dropped, not run
  caller.join();
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_FALSE(queue.Post([] {}));
}

}  // namespace
}  // namespace quelbo::shell
