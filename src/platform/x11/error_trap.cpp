/*
 * Routes X errors of one registered connection into a shared atomic code. Errors of any other
 * connection go to the handler installed before. A trap clears the code when it starts, and
 * finish() syncs and takes the code.
 */
#include "platform/x11/error_trap.hpp"

#include <atomic>

namespace quelbo::platform::x11 {
namespace {

std::atomic<Display*> g_ourDisplay{nullptr};
std::atomic<int> g_lastErrorCode{0};
XErrorHandler g_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
  if (display == g_ourDisplay.load()) {
    // Overwrites the code, so finish() reports the last error, not the first.
    g_lastErrorCode = event->error_code;
    return 0;
  }
  return g_previousHandler != nullptr ? g_previousHandler(display, event) : 0;
}

}  // namespace

void InstallErrorHandler(Display* display) {
  g_ourDisplay = display;
  g_previousHandler = XSetErrorHandler(onXError);
}

void RemoveErrorHandler(Display* display) {
  if (g_ourDisplay == display) g_ourDisplay = nullptr;
}

ErrorTrap::ErrorTrap(Display* display) : m_display(display) { g_lastErrorCode = 0; }

int ErrorTrap::finish() {
  XSync(m_display, False);
  // Taking the code also resets it to 0 for the next trap.
  return g_lastErrorCode.exchange(0);
}

}  // namespace quelbo::platform::x11
