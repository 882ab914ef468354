// WebDriver control of the page view, built into test builds only (QUELBO_AUTOMATION):
// the end-to-end tests drive the real window through WebKitWebDriver.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace quelbo::shell {

// The application name that a session's "browserName" capability must match.
inline constexpr std::string_view kAutomationName = "quelbo";

// Lets WebDriver sessions drive `view`, which must have been created with
// "is-controlled-by-automation" set: allows automation on its web context, names the
// application to each new session and hands the session this view whenever it asks for
// a browsing context, since the program has exactly one.
void AllowAutomation(WebKitWebView* view);

}  // namespace quelbo::shell
