/*
 * Accepts only http and https addresses before handing them to the system's browser launcher. A
 * launch failure comes back prefixed with a fixed text.
 */
#include "platform/open_url.hpp"

#include <string>

#include "common/text.hpp"
#include "platform/native/open_url.hpp"

namespace quelbo::platform {

Status CheckBrowserAddress(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (address.size() > scheme.size() && text::EqualFold(address.substr(0, scheme.size()), scheme)) return {};
  }
  return Fail("only http and https addresses can be opened");
}

Status OpenURL(std::string_view address) {
  TRY(CheckBrowserAddress(address));
  if (Status opened = native::OpenInBrowser(std::string(address)); !opened) {
    return FailWrap("failed to open address", opened.error());
  }
  return {};
}

}  // namespace quelbo::platform
