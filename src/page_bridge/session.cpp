/*
 * Keeps at most one open session id and a queue of messages for it, all under one mutex. Push
 * fills the queue, and Take drains it for whoever names the current id. End and Shut clear both
 * and signal the condition variable, so a blocked Take wakes and returns nothing.
 */
#include "page_bridge/session.hpp"

#include "page_bridge/gate.hpp"

namespace quelbo::page_bridge {

std::optional<std::string> Session::Open() {
  std::lock_guard lock(m_mutex);
  if (m_id || m_shut) return std::nullopt;
  m_id = RandomHex(16);
  return m_id;
}

void Session::End(std::string_view id) {
  std::lock_guard lock(m_mutex);
  if (m_id != id) return;
  m_id.reset();
  m_messages.clear();
  m_changed.notify_all();
}

bool Session::IsCurrent(std::string_view id) const {
  std::lock_guard lock(m_mutex);
  return m_id == id;
}

bool Session::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_id.has_value();
}

void Session::Push(std::string message) {
  std::lock_guard lock(m_mutex);
  if (!m_id) return;
  m_messages.push_back(std::move(message));
  m_changed.notify_all();
}

std::optional<std::vector<std::string>> Session::Take(std::string_view id, std::chrono::milliseconds wait) {
  std::unique_lock lock(m_mutex);
  // The predicate also wakes on a changed id, so End or Shut cut a long poll short. A time-out
  // with the id unchanged returns an empty vector.
  m_changed.wait_for(lock, wait, [&] { return m_id != id || !m_messages.empty(); });
  if (m_id != id) return std::nullopt;
  std::vector<std::string> taken(std::make_move_iterator(m_messages.begin()),
                                 std::make_move_iterator(m_messages.end()));
  m_messages.clear();
  return taken;
}

void Session::Shut() {
  std::lock_guard lock(m_mutex);
  m_shut = true;
  m_id.reset();
  m_messages.clear();
  m_changed.notify_all();
}

}  // namespace quelbo::page_bridge
