// The program's own window: its options and the question asked before it closes.
#pragma once

#include <functional>

#include "app/shell.hpp"
#include "backend/config/config.hpp"
#include "shell/window.hpp"

namespace quelbo::shell {

// Title "QUELBO", the saved size (else 1280 by 900), maximised when saved so, on the
// page's dark background. The page, the methods and the callbacks are the caller's.
WindowOptions ProgramWindowOptions(const config::Config& saved);

// Asks "Are you sure you want to close the application?" with "No" as the default. On
// "Yes", or when the question cannot be shown, runs `saveGeometry` and answers true (the
// window may close); any other answer keeps the window and saves nothing. Main thread.
bool ConfirmClose(app::Shell& context, const std::function<void()>& saveGeometry);

}  // namespace quelbo::shell
