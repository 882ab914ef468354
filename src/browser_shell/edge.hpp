// Microsoft Edge as the program's window: its app mode shows one page in a window of its
// own with no address bar or tabs. It gets a profile folder of its own, so an Edge the
// user already runs does not take the page into one of its windows.
#pragma once

#include <filesystem>
#include <string>

#include "backend/config/config.hpp"
#include "common/error.hpp"
#include "platform/process.hpp"

namespace quelbo::browser_shell {

// The command that shows `address` in an app-mode window with the profile folder
// `profile`, in the saved window geometry: maximised, or the saved size and position, or
// the default size wherever Edge puts a new window.
process::Command EdgeCommand(const std::filesystem::path& edge, const std::string& address,
                             const std::filesystem::path& profile, const config::Config& saved);

// Where msedge.exe is: the path registered under App Paths (the user's, then the
// machine's), else the usual install folders. An error naming where it looked when it is
// in none of them (always on systems other than Windows).
Result<std::filesystem::path> FindEdge();

}  // namespace quelbo::browser_shell
