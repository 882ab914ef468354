// Desktop notifications through GIO's GNotification: an application of its own on the
// session bus (not unique, so any number of windows may run) sends them, and GIO hands
// them to the desktop's notification service. Main thread only.
#pragma once

#include <memory>

#include "app/shell.hpp"
#include "common/error.hpp"

namespace quelbo::shell {

class Notifier {
 public:
  Notifier();
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Registers on the session bus at the first call. An error when there is no session
  // bus; whether the desktop then shows the notification is up to its service.
  Status Show(const app::DesktopNotification& notification);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quelbo::shell
