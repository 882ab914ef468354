// What each operating system implements for platform/open_url.hpp. Not for callers
// outside that facility.
#pragma once

#include <string>

#include "common/error.hpp"

namespace quelbo::platform::native {

// Hands an address that CheckBrowserAddress accepted to the default browser. The error is
// the system's reason alone.
Status OpenInBrowser(const std::string& address);

}  // namespace quelbo::platform::native
