// QUELBO's entry: reads the saved window state, builds the application and runs its
// window until the user closes it.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "app/app.hpp"
#include "backend/config/config.hpp"
#include "backend/reviews/client.hpp"
#include "common/embedded.hpp"
#include "shell/program.hpp"
#include "shell/window.hpp"

namespace quelbo::embedded {
std::span<const File> page();
}

using namespace quelbo;

#ifdef QUELBO_AUTOMATION
// Test builds take one option, "--automation", which lets a WebDriver session drive the
// window; anything else is refused. Release builds take no options at all.
constexpr int kExitUsage = 2;

int main(int argc, char** argv) {
  bool automation = false;
  for (std::string_view argument : std::span(argv, argc).subspan(1)) {
    if (argument != "--automation") {
      fmt::print(stderr, "Error: unknown option {} (this build takes only --automation)\n", argument);
      return kExitUsage;
    }
    automation = true;
  }
#else
int main() {
#endif
  // The window's size and start state and the review service's first address come from
  // this reading; the application reads the settings again at start-up.
  config::Config saved = config::LoadConfig(config::FilePath()).value_or(config::DefaultConfig());

  // Declared before the application so that it outlives the application's threads.
  shell::Window window;
  app::App application(app::RealParts(std::make_unique<reviews::Client>(saved.ApiURL)));

  shell::WindowOptions options = shell::ProgramWindowOptions(saved);
  options.pageFiles = embedded::page();
#ifdef QUELBO_AUTOMATION
  options.automation = automation;
#endif
  options.methods = application.Methods();
  options.onStartup = [&](app::Shell& shell) { application.startup(shell); };
  options.onPageReady = [&](app::Shell&) { application.pageReady(); };
  options.onBeforeClose = [&](app::Shell& shell) {
    return shell::ConfirmClose(shell, [&] { application.saveWindowGeometry(); });
  };
  if (Status ran = window.Run(std::move(options)); !ran) {
    fmt::print(stderr, "Error: {}\n", ran.error().message());
    return 1;
  }
  return 0;
}
