// A page session of the loopback page bridge as the page holds it: the event stream read
// on a thread of its own, each "data:" line one JSON message.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"

namespace quelbo::testing {

class EventStream {
 public:
  EventStream(uint16_t port, httplib::Headers headers) {
    std::promise<int> opened;
    m_status = opened.get_future().share();
    m_reader = std::jthread([this, port, headers = std::move(headers), opened = std::move(opened)]() mutable {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(5, 0);
      bool answered = false;
      auto result = client.Get(
          "/bridge/events", headers,
          [&](const httplib::Response& response) {
            m_session = response.get_header_value("X-Quelbo-Session");
            answered = true;
            opened.set_value(response.status);
            return response.status == 200;
          },
          [&](const char* data, size_t size) { return take(std::string_view(data, size)); });
      if (!answered) opened.set_value(result ? result->status : -1);
      std::lock_guard lock(m_mutex);
      m_ended = true;
      m_changed.notify_all();
    });
  }
  ~EventStream() { Close(); }

  int Status() { return m_status.get(); }
  const std::string& SessionId() {
    m_status.wait();
    return m_session;
  }

  // The first `count` messages, waiting up to five seconds for them.
  std::vector<json::Value> Messages(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_messages.size() >= count || m_ended; });
    return m_messages;
  }

  // Stops reading at the next chunk (a heartbeat comes every second) and waits for the end.
  void Close() {
    m_closing = true;
    if (m_reader.joinable()) m_reader.join();
  }

 private:
  bool take(std::string_view chunk) {
    std::lock_guard lock(m_mutex);
    m_buffer += chunk;
    for (size_t end; (end = m_buffer.find("\n\n")) != std::string::npos; m_buffer.erase(0, end + 2)) {
      std::string_view block(m_buffer.data(), end);
      if (block.starts_with("data: ")) m_messages.push_back(*json::Parse(block.substr(6)));
    }
    m_changed.notify_all();
    return !m_closing;
  }

  std::shared_future<int> m_status;
  std::string m_session;
  std::atomic<bool> m_closing = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_buffer;
  std::vector<json::Value> m_messages;
  bool m_ended = false;
  std::jthread m_reader;
};

}  // namespace quelbo::testing
