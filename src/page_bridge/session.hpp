// The one page session of the loopback bridge and its ordered outgoing messages. A session
// is one open event stream; while it is open no second one is admitted, and only requests
// that name its id are served. Messages are delivered in the order they were pushed, so an
// answer queues behind the events its method emitted; messages pushed while no session is
// open are dropped (no page could receive them). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelbo::page_bridge {

class Session {
 public:
  // Opens a session and returns its id; nothing while one is open or once shut.
  std::optional<std::string> Open();
  // Ends the session `id` (if it is the open one) and drops its undelivered messages.
  void End(std::string_view id);
  // True while `id` names the open session.
  bool IsCurrent(std::string_view id) const;
  bool IsOpen() const;

  void Push(std::string message);
  // The messages waiting for session `id`, after waiting up to `wait` for the first one;
  // empty on time-out, nothing once `id` is no longer the open session.
  std::optional<std::vector<std::string>> Take(std::string_view id, std::chrono::milliseconds wait);

  // Ends any session and refuses new ones; wakes every waiter.
  void Shut();

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<std::string> m_id;
  std::deque<std::string> m_messages;
  bool m_shut = false;
};

}  // namespace quelbo::page_bridge
