/*
 * Maps an application dialog onto MessageBoxW and its result back onto button labels. Questions
 * get Yes and No buttons; every other kind gets a single OK button, with an icon chosen by kind.
 */
#include <windows.h>

#include "browser_shell/message_box.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::browser_shell {
namespace {

UINT iconOf(app::DialogKind kind) {
  switch (kind) {
    case app::DialogKind::warning: return MB_ICONWARNING;
    case app::DialogKind::error: return MB_ICONERROR;
    case app::DialogKind::question: return MB_ICONQUESTION;
    // The info kind shares the information icon with any value not listed.
    case app::DialogKind::info: break;
  }
  return MB_ICONINFORMATION;
}

}  // namespace

Result<std::string> ShowMessageBox(const app::MessageDialog& dialog) {
  bool question = dialog.kind == app::DialogKind::question;
  UINT style = (question ? MB_YESNO : MB_OK) | iconOf(dialog.kind) | MB_TOPMOST | MB_SETFOREGROUND;
  // Only the exact label "No" makes the second button the default; any other value leaves Yes as
  // the default.
  if (question && dialog.defaultButton == "No") style |= MB_DEFBUTTON2;
  int pressed = MessageBoxW(nullptr, platform::win32::Widen(dialog.message).c_str(),
                            platform::win32::Widen(dialog.title).c_str(), style);
  switch (pressed) {
    case IDYES: return std::string("Yes");
    case IDNO: return std::string("No");
    case IDOK: return std::string("OK");
    // MessageBoxW returns 0 when it fails, so the error text is read from the system.
    case 0: return Fail("cannot show the message box: " + platform::win32::LastErrorText());
    // Any other result counts as the default: for a question, the given default button, or "No"
    // when it is empty.
    default: return question ? std::string(dialog.defaultButton.empty() ? "No" : dialog.defaultButton) : "OK";
  }
}

}  // namespace quelbo::browser_shell
