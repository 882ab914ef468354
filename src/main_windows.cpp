// QUELBO's entry on Windows: reads the saved window state, builds the application and
// shows its page in a Microsoft Edge app-mode window over the loopback page bridge (the
// default browser when Edge is missing), until the user closes that window.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app/app.hpp"
#include "backend/config/config.hpp"
#include "backend/reviews/client.hpp"
#include "browser_shell/browser_window.hpp"
#include "browser_shell/edge.hpp"
#include "browser_shell/message_box.hpp"
#include "common/embedded.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"
#include "platform/paths.hpp"

namespace quelbo::embedded {
std::span<const File> page();
}

using namespace quelbo;
using namespace std::chrono_literals;

namespace {

// Edge's profile for the program's window, in the program's folder beside its settings.
std::filesystem::path browserProfile() {
  auto executable = platform::ExecutablePath();
  std::filesystem::path folder = executable ? executable->parent_path() : config::FilePath().parent_path();
  return folder / "browser-profile";
}

browser_shell::WindowGeometry savedGeometry(const config::Config& saved) {
  auto [width, height] = saved.InitialWindowSize();
  return {.size = {static_cast<int>(width), static_cast<int>(height)},
          .position = {static_cast<int>(saved.WindowX), static_cast<int>(saved.WindowY)},
          .maximised = saved.WindowMaximised};
}

// Shows the page in an Edge app-mode window; `edge` keeps the started browser for as long
// as the program runs. Without Edge, the default browser opens the page in a tab.
Status showInEdge(const std::string& address, const config::Config& saved, std::optional<process::Child>& edge) {
  auto found = browser_shell::FindEdge();
  if (!found) {
    Log("{}: opening QUELBO in the default browser instead (its window will have tabs and an address bar)",
        found.error().message());
    return platform::OpenURL(address);
  }
  TRY_ASSIGN(auto started, process::Child::Start(browser_shell::EdgeCommand(*found, address, browserProfile(), saved)));
  edge.emplace(std::move(started));
  return {};
}

}  // namespace

#ifdef QUELBO_AUTOMATION
// Test builds take one option, "--no-browser": no browser is started; the page's address
// is printed on standard output for a test's browser to open.
constexpr int kExitUsage = 2;

int main(int argc, char** argv) {
  bool noBrowser = false;
  for (std::string_view argument : std::span(argv, argc).subspan(1)) {
    if (argument != "--no-browser") {
      fmt::print(stderr, "Error: unknown option {} (this build takes only --no-browser)\n", argument);
      return kExitUsage;
    }
    noBrowser = true;
  }
#else
int main() {
  constexpr bool noBrowser = false;
#endif
  config::Config saved = config::LoadConfig(config::FilePath()).value_or(config::DefaultConfig());

  // Declared before the application so that it outlives the application's threads, and
  // the browser before the window, so the window's page has closed before it is ended.
  std::optional<process::Child> edge;
  browser_shell::BrowserWindow window;
  app::App application(app::RealParts(std::make_unique<reviews::Client>(saved.ApiURL)));

  browser_shell::BrowserWindowOptions options;
  options.pageFiles = embedded::page();
  options.methods = application.Methods();
  options.geometry = savedGeometry(saved);
  options.ask = browser_shell::ShowMessageBox;
  options.onStartup = [&](app::Shell& shell) { application.startup(shell); };
  options.onPageReady = [&](app::Shell&) { application.pageReady(); };
  options.onClosed = [&](app::Shell&) { application.saveWindowGeometry(); };
  if (noBrowser) {
    options.show = [](const std::string& address) -> Status {
      fmt::print("{}\n", address);
      std::fflush(stdout);
      return {};
    };
  } else {
    options.show = [&](const std::string& address) { return showInEdge(address, saved, edge); };
    options.firstPageWait = 2min;  // a browser that shows nothing by then will not
  }
  if (Status ran = window.Run(std::move(options)); !ran) {
    Log("Error: {}", ran.error().message());
    return 1;
  }
  return 0;
}
