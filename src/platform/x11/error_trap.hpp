// X errors of the screen facility's own connection. Xlib reports errors through one
// process-wide handler; ours records the errors of the connection it was installed for
// and hands every other connection's errors to the handler installed before it.
#pragma once

#include "platform/x11/xlib.hpp"

namespace quelbo::platform::x11 {

// Routes the errors of `display` to the traps from now on. Call once per connection,
// before any trap, with the connection's lock held.
void InstallErrorHandler(Display* display);
// Stops routing the errors of `display` (before it is closed).
void RemoveErrorHandler(Display* display);

// Collects the X errors of the requests made while it lives; finish() waits for them.
// Only one trap at a time: the connection's lock serialises them. The requests made
// before it must have been answered (a reply or a sync), as every operation of the
// facility ends so; the trap then costs one round trip, its finish().
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  // The code of the last error since the trap was set, 0 (Success) when none.
  int finish();

 private:
  Display* m_display;
};

}  // namespace quelbo::platform::x11
