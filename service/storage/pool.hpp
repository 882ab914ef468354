// A bounded pool of database connections shared by the request threads. Connections are
// made on demand up to the limit; a thread that finds none idle and the limit reached
// waits for one to come back.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/error.hpp"

namespace quelbo::service::sql {

template <class C>
class Pool {
 public:
  using Factory = std::function<Result<std::unique_ptr<C>>()>;

  // Returns its connection to the pool when destroyed, unless it was discarded.
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<C> connection) : m_pool(&pool), m_connection(std::move(connection)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (m_connection) m_pool->giveBack(std::move(m_connection));
    }
    C& operator*() const { return *m_connection; }
    C* operator->() const { return m_connection.get(); }
    // Closes a connection that is no longer usable instead of returning it.
    void Discard() {
      m_connection.reset();
      m_pool->forget();
    }

   private:
    Pool* m_pool;
    std::unique_ptr<C> m_connection;
  };

  Pool(Factory factory, int maxConnections) : m_factory(std::move(factory)), m_max(maxConnections) {}

  // An idle connection, a new one while under the limit, or the next one given back.
  Result<Lease> Acquire() {
    std::unique_lock lock(m_mutex);
    m_returned.wait(lock, [&] { return !m_idle.empty() || m_open < m_max; });
    if (!m_idle.empty()) {
      auto connection = std::move(m_idle.back());
      m_idle.pop_back();
      return Lease(*this, std::move(connection));
    }
    ++m_open;
    lock.unlock();
    auto made = m_factory();
    if (!made) {
      forget();
      return std::unexpected(std::move(made).error());
    }
    return Lease(*this, std::move(*made));
  }

 private:
  void giveBack(std::unique_ptr<C> connection) {
    {
      std::lock_guard lock(m_mutex);
      m_idle.push_back(std::move(connection));
    }
    m_returned.notify_one();
  }
  void forget() {
    {
      std::lock_guard lock(m_mutex);
      --m_open;
    }
    m_returned.notify_one();
  }

  Factory m_factory;
  const int m_max;
  std::mutex m_mutex;
  std::condition_variable m_returned;
  std::vector<std::unique_ptr<C>> m_idle;
  int m_open = 0;
};

}  // namespace quelbo::service::sql
