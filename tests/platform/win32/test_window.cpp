// A top-level Win32 window in a process of its own, as the game's window would be. It
// prints "ready <HWND>" once shown and runs until it is ended.
// Usage: quelbo_test_window <title> <left> <top> <width> <height> quadrants|<RRGGBB> [framed] [topmost]
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32/painted_window.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc < 7) return 2;
  quelbo::testing::WindowLook look{.fill = argv[6]};
  for (int i = 7; i < argc; ++i) {
    look.framed = look.framed || std::wstring(argv[i]) == L"framed";
    look.topmost = look.topmost || std::wstring(argv[i]) == L"topmost";
  }
  int left = _wtoi(argv[2]), top = _wtoi(argv[3]);
  HWND window =
      quelbo::testing::CreatePaintedWindow(argv[1], {left, top, left + _wtoi(argv[4]), top + _wtoi(argv[5])}, look);
  if (window == nullptr) return 1;
  std::printf("ready %llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
