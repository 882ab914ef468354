#include "shell/main_queue.hpp"

#include <glib.h>

namespace quelbo::shell {

MainQueue::MainQueue() : m_mainThread(std::this_thread::get_id()) {}

MainQueue::~MainQueue() { Close(); }

bool MainQueue::Post(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  m_tasks.push_back(std::move(task));
  // One idle source drains everything queued, in order; a new one only when none waits.
  // It may recurse: a task that runs a dialog's own loop must not hold up the tasks
  // behind it (page answers and events keep flowing while the dialog is open).
  if (m_sourceId == 0) {
    GSource* source = g_idle_source_new();
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, &MainQueue::drain, this, nullptr);
    m_sourceId = g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  return true;
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue->m_mutex);
      if (queue->m_tasks.empty()) {
        queue->m_sourceId = 0;
        return G_SOURCE_REMOVE;
      }
      task = std::move(queue->m_tasks.front());
      queue->m_tasks.pop_front();
    }
    task();
  }
}

void MainQueue::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    if (m_sourceId != 0) g_source_remove(m_sourceId);
    m_sourceId = 0;
    dropped.swap(m_tasks);
  }
  // Destroyed outside the lock: a dropped task may wake a thread that posts again.
}

}  // namespace quelbo::shell
