/*
 * Runs httplib's connection jobs on a fixed set of threads that take them from a mutex-guarded
 * deque. A job that finds the deque already holding maxWaiting entries runs on the caller's own
 * thread with a thread-local flag raised, which Overloaded() reports.
 */
#include "http/workers.hpp"

namespace quelbo::service::http {
namespace {

thread_local bool t_overloaded = false;

}  // namespace

bool Overloaded() { return t_overloaded; }

WorkerPool::WorkerPool(size_t threads, size_t maxWaiting) : m_maxWaiting(maxWaiting) {
  for (size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_jobs.size() < m_maxWaiting) {
      m_jobs.push_back(std::move(job));
      m_changed.notify_one();
      return;
    }
  }
  t_overloaded = true;
  job();
  t_overloaded = false;
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  for (std::jthread& thread : m_threads) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
      // A worker wakes with an empty deque only once stopping is set, so jobs still queued at
      // shutdown are run before the workers exit.
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

}  // namespace quelbo::service::http
