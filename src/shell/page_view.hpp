// The WebKit view that shows the embedded page: serves the files through the page's URI
// scheme with their MIME types and the Content-Security-Policy, injects the bridge
// script, carries the page's requests to the bridge, and keeps the view on the page
// (other addresses go to the default browser). GTK main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/embedded.hpp"
#include "common/error.hpp"

namespace quelbo::shell {

struct PageViewHooks {
  std::function<void(std::string_view text)> onRequest;      // a request text from the page
  std::function<void(bool loaded)> onLoading;                // false when a load starts, true once committed
  std::function<void()> onLoaded;                            // the page's document has finished loading
  std::function<void(std::string_view address)> onExternal;  // the user followed a link elsewhere
};

// A new, floating view (its container takes ownership); the page is not loaded yet.
// `automated` lets WebDriver sessions drive it, in builds made with QUELBO_AUTOMATION only.
Result<WebKitWebView*> CreatePageView(std::span<const embedded::File> files, const std::string& pageScript,
                                      PageViewHooks hooks, bool automated = false);

}  // namespace quelbo::shell
