// Opening a web address in the user's default browser, for a shell that has no toolkit of
// its own to do it.
#pragma once

#include <string_view>

#include "common/error.hpp"

namespace quelbo::platform {

// Success for an http or https address with something after the scheme (letter case
// ignored), the only kind ever handed to a browser; otherwise the error "only http and
// https addresses can be opened". Pure, any thread.
Status CheckBrowserAddress(std::string_view address);

// Opens an http or https address in the user's default browser and returns once the
// browser has been started. Refuses other addresses as CheckBrowserAddress does; fails
// with "failed to open address: reason" when no browser can be started. Any thread.
Status OpenURL(std::string_view address);

}  // namespace quelbo::platform
