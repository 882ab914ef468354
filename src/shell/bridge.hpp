// The native side of the page bridge: runs each page call on a thread of its own and
// sends answers and events to the page through the one main-thread queue, in the order
// they were posted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "app/shell.hpp"
#include "common/json.hpp"
#include "shell/main_queue.hpp"

namespace quelbo::shell {

class Bridge {
 public:
  // `evaluate` runs a script in the current page (main thread); `open` opens an address
  // in the default browser (main thread).
  Bridge(MainQueue& queue, std::function<void(const std::string&)> evaluate,
         std::function<Status(std::string_view)> open);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Binds the methods the page may call. Main thread, before the first page loads.
  void SetMethods(app::MethodTable methods) { m_methods = std::move(methods); }
  // The script to inject into every page before its own scripts.
  std::string PageScript() const;

  // Handles one request text from the page. Main thread.
  void HandleRequest(std::string_view text);
  // Sends an event to the page. Any thread.
  void Emit(std::string_view event, json::Value payload);

  // Whether a page document is there to receive scripts. Main thread.
  void SetPageLoaded(bool loaded) { m_pageLoaded = loaded; }

  // Waits for the calls still running; their answers are dropped. Main thread, after the
  // queue has been closed.
  void Stop();

 private:
  void startCall(uint64_t id, std::string method, json::Value arguments);
  // Queues a script for the page behind everything queued before it.
  void send(std::string script);
  void deliver(const std::string& script);
  void reap(uint64_t worker);

  MainQueue& m_queue;
  app::MethodTable m_methods;
  std::function<void(const std::string&)> m_evaluate;
  std::function<Status(std::string_view)> m_open;
  bool m_pageLoaded = false;
  uint64_t m_nextWorker = 0;
  std::map<uint64_t, std::jthread> m_workers;  // main thread only
};

}  // namespace quelbo::shell
