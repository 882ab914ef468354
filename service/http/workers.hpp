// The pool of worker threads that serve connections, with a bounded queue: a connection
// that finds every worker busy and the queue full is answered 503 at once instead of
// waiting without end.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quelbo::service::http {

class WorkerPool final : public httplib::TaskQueue {
 public:
  // `threads` workers; at most `maxWaiting` connections wait for one.
  WorkerPool(size_t threads, size_t maxWaiting);
  ~WorkerPool() override;

  // Called by the listening thread. Runs the job on the calling thread with Overloaded()
  // true when the queue is full.
  void enqueue(std::function<void()> job) override;
  // Lets the queued jobs finish and joins the workers.
  void shutdown() override;

 private:
  void work();

  const size_t m_maxWaiting;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::vector<std::jthread> m_threads;
};

// True while the calling thread runs a job that the full queue turned away.
bool Overloaded();

}  // namespace quelbo::service::http
