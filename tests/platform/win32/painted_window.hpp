// A top-level window painted with known colours, for the screen and hotkey tests.
// "quadrants" paints red, green, blue and #123456 into the top-left, top-right,
// bottom-left and bottom-right quarters; "RRGGBB" paints the whole window one colour.
#pragma once

#include <windows.h>

#include <string>

namespace quelbo::testing {

struct WindowLook {
  std::wstring fill = L"quadrants";
  bool framed = false;   // a title bar and borders around the content
  bool topmost = false;  // above every window that is not
};

// Creates and shows the window on the calling thread, which must then run a message loop
// (the window paints when asked). nullptr when it cannot be made.
HWND CreatePaintedWindow(const std::wstring& title, RECT rect, const WindowLook& look);

}  // namespace quelbo::testing
