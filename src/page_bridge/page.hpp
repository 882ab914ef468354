// How the embedded page is addressed and served: its address, file names, MIME types and
// the Content-Security-Policy sent with every file. Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelbo::page_bridge::page {

// The web view's custom URI scheme that serves the embedded files, and the page's own
// address there.
inline constexpr std::string_view kScheme = "quelbo";
inline constexpr std::string_view kOrigin = "quelbo://app";
inline constexpr std::string_view kIndexAddress = "quelbo://app/index.html";

// The Content-Security-Policy header value, from content_security_policy.txt (embedded;
// the page tests serve the page with the same file): scripts, styles, fonts and images
// come from the embedded files only; nothing inline runs, nothing is fetched from
// elsewhere, no frame, form target or <base> is allowed.
std::string_view ContentSecurityPolicy();

// The page's side of the bridge (bridge.js, embedded), before the method names are filled in.
std::string_view BridgeSource();

// The embedded file name for a request path ("/" and "" name index.html; the leading
// slash is dropped). Nothing for a path that cannot name a file ("..", empty segments).
std::optional<std::string> FileName(std::string_view path);

// The Content-Type for a file name by its extension; application/octet-stream when unknown.
std::string_view MimeType(std::string_view fileName);

// True for an address of the embedded page (the page may navigate among its own files).
bool IsPageAddress(std::string_view address);

}  // namespace quelbo::page_bridge::page
