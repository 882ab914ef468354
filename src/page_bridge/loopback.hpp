// The page bridge over loopback HTTP, for a page shown by a browser rather than an
// embedded web view. It serves the embedded page (with the page's side of the bridge and
// the same Content-Security-Policy as the web view) on 127.0.0.1 at a port the system
// picks, and the bridge itself:
//   GET  /bridge/events   opens the page session: a server-sent event stream carrying
//                         answers and events in order; the session's id comes back in
//                         the X-Quelbo-Session header
//   POST /bridge/request  one request text of the session (answered on the stream)
//   POST /bridge/geometry the page window's size, position and maximised state
// Every bridge request carries the per-launch token in X-Quelbo-Token (the page reads it
// from its address's fragment, which no request sends); see gate.hpp for who is refused
// and session.hpp for the one session. Refused requests get 403 and call nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/shell.hpp"
#include "common/embedded.hpp"
#include "common/error.hpp"
#include "common/json.hpp"

namespace quelbo::page_bridge {

struct WindowGeometry {
  app::Size size;
  app::Position position;
  bool maximised = false;
};

struct LoopbackHooks {
  // Opens an address the page asked for in the default browser.
  std::function<Status(std::string_view)> open{};
  // A page session began (its event stream is open) or ended.
  std::function<void()> onSessionStart{};
  std::function<void()> onSessionEnd{};
  // The page reported its window's geometry.
  std::function<void(const WindowGeometry&)> onGeometry{};
};
// Hooks run on the server's threads and must not wait for the page.

class LoopbackBridge {
 public:
  // `pageFiles` has index.html at its root.
  LoopbackBridge(std::span<const embedded::File> pageFiles, app::MethodTable methods, LoopbackHooks hooks);
  ~LoopbackBridge();
  LoopbackBridge(const LoopbackBridge&) = delete;
  LoopbackBridge& operator=(const LoopbackBridge&) = delete;

  // Binds 127.0.0.1 on a free port and serves on threads of its own. Once.
  Status Start();
  uint16_t Port() const;
  // The address to open the page at: http://127.0.0.1:PORT/#TOKEN. Holds the secret:
  // hand it to the browser only, never to a log.
  std::string PageAddress() const;

  // Sends an event to the page behind everything sent before it. Any thread.
  void Emit(std::string_view event, json::Value payload);

  // Ends the session, stops serving and waits for the calls still running.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quelbo::page_bridge
