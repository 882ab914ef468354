// The default browser through GIO: the handler the desktop registers for the address's
// scheme (mimeapps.list, x-scheme-handler/https), the same one GTK would pick.
#include <gio/gio.h>

#include "platform/native/open_url.hpp"

namespace quelbo::platform::native {

Status OpenInBrowser(const std::string& address) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
  Error failure(error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  return Fail(std::move(failure));
}

}  // namespace quelbo::platform::native
