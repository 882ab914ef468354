/*
 * Shows the program's page in a browser window and blocks until that window counts as closed. Run
 * starts the loopback bridge with hooks that queue page session starts and ends in m_changes and
 * store each geometry the page reports. It then hands the page address to the caller's show
 * function and waits in waitForClose. The hooks and Run's thread share m_changes, m_changed and
 * m_geometry under m_mutex. The size, position and maximised getters read the last reported
 * geometry, or the starting one until the page reports.
 */
#include "browser_shell/browser_window.hpp"

#include "platform/log.hpp"
#include "platform/open_url.hpp"

namespace quelbo::browser_shell {

BrowserWindow::~BrowserWindow() {
  if (m_bridge) m_bridge->Stop();
}

Status BrowserWindow::Run(BrowserWindowOptions options) {
  // m_ran is set before anything can fail, so even a Run that failed cannot be retried.
  if (m_ran) return Fail("the window has already run");
  m_ran = true;
  m_options = std::move(options);
  // Until the page reports, the getters return the geometry the window was started with.
  m_geometry = m_options.geometry;
  page_bridge::LoopbackHooks hooks{
      .open = [](std::string_view address) { return platform::OpenURL(address); },
      .onSessionStart = [this] { changed(SessionChange::started); },
      .onSessionEnd = [this] { changed(SessionChange::ended); },
      .onGeometry =
          [this](const WindowGeometry& reported) {
            std::lock_guard lock(m_mutex);
            m_geometry = reported;
          },
  };
  // The method table is moved into the bridge, so m_options.methods is left moved-from after this.
  m_bridge = std::make_unique<page_bridge::LoopbackBridge>(m_options.pageFiles, std::move(m_options.methods),
                                                           std::move(hooks));
  // On a failed start Run returns before show, onStartup and onClosed run; the destructor still
  // stops the bridge.
  TRY(m_bridge->Start());
  if (m_options.onStartup) m_options.onStartup(*this);
  // Waiting happens only when show succeeded; either way onClosed runs and the bridge stops.
  Status closed = m_options.show(m_bridge->PageAddress());
  if (closed) closed = waitForClose();
  if (m_options.onClosed) m_options.onClosed(*this);
  m_bridge->Stop();
  return closed;
}

void BrowserWindow::changed(SessionChange change) {
  std::lock_guard lock(m_mutex);
  m_changes.push_back(change);
  m_changed.notify_all();
}

Status BrowserWindow::waitForClose() {
  using Clock = std::chrono::steady_clock;
  // With no deadline the loop waits without limit; a deadline is set for the first page, and again
  // after each session end.
  std::optional<Clock::time_point> deadline;
  if (m_options.firstPageWait) deadline = Clock::now() + *m_options.firstPageWait;
  bool hadPage = false;
  std::unique_lock lock(m_mutex);
  for (;;) {
    auto arrived = [&] { return !m_changes.empty(); };
    if (!deadline) {
      // The predicate guards against spurious wakeups: the loop goes on only with a queued change.
      m_changed.wait(lock, arrived);
    } else if (!m_changed.wait_until(lock, *deadline, arrived)) {
      // wait_until returns false only when the deadline passed with the queue still empty. An end
      // that comes before any start also lands here with hadPage false, so it reports a timeout.
      if (hadPage) return {};  // the page went away and did not come back
      return Fail("the page did not connect to the program", ErrorKind::timeout);
    }
    // Changes are taken in order, so a quick end followed by a new start resets the deadline.
    SessionChange change = m_changes.front();
    m_changes.pop_front();
    if (change == SessionChange::ended) {
      // With grace at 10,000 ms, a page that ended at t0 and has not started again by t0+10 s
      // closes the window.
      deadline = Clock::now() + m_options.grace;
      continue;
    }
    hadPage = true;
    deadline.reset();
    // onPageReady receives this window and may call GetSize, which locks m_mutex; holding the lock
    // across the call would deadlock.
    lock.unlock();
    if (m_options.onPageReady) m_options.onPageReady(*this);
    lock.lock();
  }
}

WindowGeometry BrowserWindow::geometry() {
  std::lock_guard lock(m_mutex);
  return m_geometry;
}

void BrowserWindow::Emit(std::string_view event, json::Value payload) {
  // Before Run has built the bridge, events are dropped.
  if (m_bridge) m_bridge->Emit(event, std::move(payload));
}

Result<std::string> BrowserWindow::ShowMessage(const app::MessageDialog& dialog) {
  if (!m_options.ask) return Fail("this window shows no dialogs", ErrorKind::unavailable);
  return m_options.ask(dialog);
}

bool BrowserWindow::IsMaximised() { return geometry().maximised; }

app::Size BrowserWindow::GetSize() { return geometry().size; }

app::Position BrowserWindow::GetPosition() { return geometry().position; }

Status BrowserWindow::OpenURL(std::string_view address) { return platform::OpenURL(address); }

Status BrowserWindow::Notify(const app::DesktopNotification&) {
  return Fail("the browser window shows no desktop notifications", ErrorKind::unavailable);
}

}  // namespace quelbo::browser_shell
