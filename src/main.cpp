// QUELBO's entry: reads the saved window state, builds the application and runs its
// window until the user closes it.
#include <fmt/format.h>

#include <cstdio>
#include <span>

#include "app/app.hpp"
#include "backend/config/config.hpp"
#include "common/embedded.hpp"
#include "shell/program.hpp"
#include "shell/window.hpp"

namespace quelbo::embedded {
std::span<const File> page();
}

using namespace quelbo;

int main() {
  // Only the window's size and start state come from this reading; the application
  // reads the settings again at start-up.
  config::Config saved = config::LoadConfig(config::FilePath()).value_or(config::DefaultConfig());

  // Declared before the application so that it outlives the application's threads.
  shell::Window window;
  app::App application(app::RealParts());

  shell::WindowOptions options = shell::ProgramWindowOptions(saved);
  options.pageFiles = embedded::page();
  options.methods = application.Methods();
  options.onStartup = [&](app::Shell& shell) { application.startup(shell); };
  options.onPageReady = [&](app::Shell&) { application.restoreWindowGeometry(); };
  options.onBeforeClose = [&](app::Shell& shell) {
    return shell::ConfirmClose(shell, [&] { application.saveWindowGeometry(); });
  };
  if (Status ran = window.Run(std::move(options)); !ran) {
    fmt::print(stderr, "Error: {}\n", ran.error().message());
    return 1;
  }
  return 0;
}
