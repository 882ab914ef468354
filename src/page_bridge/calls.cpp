/*
 * Runs each call on its own jthread, keyed by a rising id. A finished worker records its id, and
 * the next Run takes those threads out to be joined. Stop refuses later calls and joins the rest.
 */
#include "page_bridge/calls.hpp"

namespace quelbo::page_bridge {

void CallRunner::Run(std::function<void()> call) {
  std::vector<std::jthread> finished;  // joined outside the lock, on leaving
  std::lock_guard lock(m_mutex);
  if (m_stopped) return;
  finished = takeFinished();
  uint64_t id = m_next++;
  m_running.emplace(id, std::jthread([this, id, call = std::move(call)] {
                      call();
                      std::lock_guard done(m_mutex);
                      m_finished.push_back(id);
                    }));
}

std::vector<std::jthread> CallRunner::takeFinished() {
  std::vector<std::jthread> threads;
  for (uint64_t id : m_finished) {
    auto found = m_running.find(id);
    threads.push_back(std::move(found->second));
    m_running.erase(found);
  }
  m_finished.clear();
  return threads;
}

void CallRunner::Stop() {
  std::map<uint64_t, std::jthread> running;
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    running = std::move(m_running);
    m_running.clear();
    m_finished.clear();
  }
  // Joined only after the lock is released, because each worker still takes m_mutex to record that
  // it finished.
  running.clear();  // joins every thread
}

}  // namespace quelbo::page_bridge
