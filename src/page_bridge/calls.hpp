// Runs each page call on a thread of its own, so a slow method never holds up the others
// or the server; finished threads are joined as new calls start, the rest on Stop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace quelbo::page_bridge {

class CallRunner {
 public:
  CallRunner() = default;
  ~CallRunner() { Stop(); }
  CallRunner(const CallRunner&) = delete;
  CallRunner& operator=(const CallRunner&) = delete;

  // Starts `call` on a new thread; dropped after Stop. Any thread.
  void Run(std::function<void()> call);
  // Waits for every call still running and refuses new ones.
  void Stop();

 private:
  std::vector<std::jthread> takeFinished();

  std::mutex m_mutex;
  uint64_t m_next = 0;
  std::map<uint64_t, std::jthread> m_running;
  std::vector<uint64_t> m_finished;
  bool m_stopped = false;
};

}  // namespace quelbo::page_bridge
