/*
 * Builds the Edge command line: app mode on the address, its own profile folder, no first-run or
 * default-browser prompts, then the saved size and maximised state.
 */
#include "browser_shell/edge.hpp"

#include <fmt/format.h>

namespace quelbo::browser_shell {

process::Command EdgeCommand(const std::filesystem::path& edge, const std::string& address,
                             const std::filesystem::path& profile, const config::Config& saved) {
  process::Command command{.program = edge};
  command.arguments = {
      "--app=" + address,
      "--user-data-dir=" + profile.string(),
      "--no-first-run",
      "--no-default-browser-check",
  };
  auto [width, height] = saved.InitialWindowSize();
  command.arguments.push_back(fmt::format("--window-size={},{}", width, height));
  // Without a saved geometry no position is passed, so Edge places the window itself.
  if (saved.HasSavedWindowGeometry()) {
    command.arguments.push_back(fmt::format("--window-position={},{}", saved.WindowX, saved.WindowY));
  }
  if (saved.WindowMaximised) command.arguments.push_back("--start-maximized");
  return command;
}

}  // namespace quelbo::browser_shell
