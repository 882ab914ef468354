// The program's window as a browser window: the page is served over the loopback page
// bridge and shown by a browser the caller starts. Implements app::Shell for the
// application. The program lives as long as the page session: when the page's event
// stream closes and no page comes back within a grace period, the window counts as
// closed and Run returns.
//
// What a browser window cannot do from here: move or resize it after it has started (it
// starts with the saved geometry and the page reports where the user puts it), or ask
// before it closes in words of the program's own. No GUI header here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "app/shell.hpp"
#include "common/embedded.hpp"
#include "common/error.hpp"
#include "page_bridge/loopback.hpp"

namespace quelbo::browser_shell {

using page_bridge::WindowGeometry;

struct BrowserWindowOptions {
  std::span<const embedded::File> pageFiles{};  // index.html at the root
  app::MethodTable methods{};
  WindowGeometry geometry{};  // the geometry the browser window starts with
  // Shows the page at `address` (which carries the session's secret) in a browser window
  // of that geometry. Runs once, after onStartup.
  std::function<Status(const std::string& address)> show{};
  // Answers ShowMessage; unset, dialogs fail.
  std::function<Result<std::string>(const app::MessageDialog&)> ask{};
  // On Run's thread: once before the page is shown; at each start of a page session; once
  // after the window has closed (the page reported its last geometry by then).
  std::function<void(app::Shell&)> onStartup{};
  std::function<void(app::Shell&)> onPageReady{};
  std::function<void(app::Shell&)> onClosed{};
  // How long a page that went away may take to come back before the window counts as closed.
  std::chrono::milliseconds grace{10'000};
  // How long to wait for the first page; none: as long as it takes.
  std::optional<std::chrono::milliseconds> firstPageWait{};
};

class BrowserWindow final : public app::Shell {
 public:
  BrowserWindow() = default;
  ~BrowserWindow() override;
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  // Serves the page, shows it and runs until the window has closed. Errors when the
  // bridge cannot listen, the page cannot be shown or no page came within firstPageWait.
  // Once per BrowserWindow.
  Status Run(BrowserWindowOptions options);

  void Emit(std::string_view event, json::Value payload) override;
  Result<std::string> ShowMessage(const app::MessageDialog& dialog) override;
  bool IsMaximised() override;
  // The browser window cannot be moved or resized from here: these change nothing.
  void Maximise() override {}
  void SetSize(app::Size) override {}
  void SetPosition(app::Position) override {}
  app::Size GetSize() override;
  app::Position GetPosition() override;
  Status OpenURL(std::string_view address) override;
  // Windows shows notifications only for programs registered with the shell, which this
  // one is not: an error, which the application logs (the page shows its own alert).
  Status Notify(const app::DesktopNotification& notification) override;

 private:
  enum class SessionChange { started, ended };
  void changed(SessionChange change);
  Status waitForClose();
  WindowGeometry geometry();

  BrowserWindowOptions m_options;
  std::unique_ptr<page_bridge::LoopbackBridge> m_bridge;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<SessionChange> m_changes;
  WindowGeometry m_geometry;
  bool m_ran = false;
};

}  // namespace quelbo::browser_shell
