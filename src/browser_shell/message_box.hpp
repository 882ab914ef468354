// The application's dialogs as Windows message boxes: a browser window has no modal dialog
// the program could open, and a message box is what Windows users know for a question.
#pragma once

#include <string>

#include "app/shell.hpp"
#include "common/error.hpp"

namespace quelbo::browser_shell {

// Shows the dialog in front of every window and returns the label of the button pressed
// ("Yes", "No", "OK"); closing it answers the default button. Windows only.
Result<std::string> ShowMessageBox(const app::MessageDialog& dialog);

}  // namespace quelbo::browser_shell
