// One ordered queue of tasks for the GTK main thread. Every GTK and WebKit call made on
// behalf of another thread goes through it, so the page sees events and answers in the
// order in which they were posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quelbo::shell {

class MainQueue {
 public:
  // Binds the queue to the calling thread, which must run the GTK main loop.
  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Runs the task on the main thread after every task posted before it. Any thread.
  // Returns false (and drops the task) once the queue is closed.
  bool Post(std::function<void()> task);

  // Runs the function on the main thread and returns its value: directly when called
  // there, otherwise after the tasks posted before it. Nothing when the queue closes
  // before the function ran.
  template <class F>
  auto Call(F function) -> std::optional<decltype(function())>;

  // Drops the pending tasks and refuses later ones. Main thread.
  void Close();

  bool OnMainThread() const { return std::this_thread::get_id() == m_mainThread; }

 private:
  static int drain(void* self);

  std::thread::id m_mainThread;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  unsigned m_sourceId = 0;  // the idle source that drains the queue, 0 when none
  bool m_closed = false;
};

}  // namespace quelbo::shell

namespace quelbo::shell {

template <class F>
auto MainQueue::Call(F function) -> std::optional<decltype(function())> {
  using T = decltype(function());
  if (OnMainThread()) return function();

  // The waiter learns "done" from the task's end or from its destruction unrun, so a
  // closed queue never leaves it waiting.
  struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool done = false;
  };
  struct Completion {
    explicit Completion(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    std::shared_ptr<Shared> shared;
    ~Completion() {
      std::lock_guard lock(shared->mutex);
      shared->done = true;
      shared->ready.notify_all();
    }
  };
  auto shared = std::make_shared<Shared>();
  auto completion = std::make_shared<Completion>(shared);
  Post([completion, function = std::move(function)]() mutable {
    T value = function();
    std::lock_guard lock(completion->shared->mutex);
    completion->shared->value = std::move(value);
  });
  completion.reset();
  std::unique_lock lock(shared->mutex);
  shared->ready.wait(lock, [&] { return shared->done; });
  return std::move(shared->value);
}

}  // namespace quelbo::shell
