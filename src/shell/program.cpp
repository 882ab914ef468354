#include "shell/program.hpp"

namespace quelbo::shell {

WindowOptions ProgramWindowOptions(const config::Config& saved) {
  auto [width, height] = saved.InitialWindowSize();
  WindowOptions options;
  options.title = "QUELBO";
  options.size = {static_cast<int>(width), static_cast<int>(height)};
  options.maximised = saved.WindowMaximised;
  options.background = {.red = 15, .green = 23, .blue = 42, .alpha = 1};
  // The title bar's colours are the window manager's on Linux: GTK offers no way to set
  // them for server-side decorations, so the page's dark palette stops at the frame.
  return options;
}

bool ConfirmClose(app::Shell& context, const std::function<void()>& saveGeometry) {
  auto answer = context.ShowMessage({.kind = app::DialogKind::question,
                                     .title = "Close Application",
                                     .message = "Are you sure you want to close the application?",
                                     .defaultButton = "No"});
  if (answer && *answer != "Yes") return false;
  saveGeometry();
  return true;
}

}  // namespace quelbo::shell
