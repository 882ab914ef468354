/*
 * Creates test windows that each paint a look chosen for that window. CreatePaintedWindow records
 * the fill string in g_fills under the window handle, and the window procedure reads it back for
 * every WM_PAINT or WM_PRINTCLIENT. The window class is registered on first use and shared by
 * every such window. A mutex guards g_fills because windows of one process can be created and
 * painted on different threads.
 */
#include "platform/win32/painted_window.hpp"

#include <cwchar>
#include <map>
#include <mutex>

namespace quelbo::testing {
namespace {

std::mutex g_looksMutex;
std::map<HWND, std::wstring> g_fills;  // each window's fill, windows may share a process

void fill(HDC context, int left, int top, int right, int bottom, COLORREF colour) {
  RECT rect{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(context, &rect, brush);
  DeleteObject(brush);
}

void paint(HWND window, HDC context) {
  std::wstring look;
  {
    std::lock_guard lock(g_looksMutex);
    // operator[] inserts an empty look for an unknown window; wcstoul of an empty string gives 0,
    // so that window paints black.
    look = g_fills[window];
  }
  RECT client{};
  GetClientRect(window, &client);
  // The halves round down: in a 320x240 client area, red covers x 0 to 159 and green starts at
  // 160.
  int midX = client.right / 2, midY = client.bottom / 2;
  if (look == L"quadrants") {
    fill(context, 0, 0, midX, midY, RGB(255, 0, 0));
    fill(context, midX, 0, client.right, midY, RGB(0, 255, 0));
    fill(context, 0, midY, midX, client.bottom, RGB(0, 0, 255));
    fill(context, midX, midY, client.right, client.bottom, RGB(0x12, 0x34, 0x56));
  } else {
    // The fill is read as hex RRGGBB; for example, ffff00 splits into red ff, green ff and blue
    // 00.
    unsigned long rgb = std::wcstoul(look.c_str(), nullptr, 16);
    fill(context, 0, 0, client.right, client.bottom, RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
  }
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paintStruct;
      HDC context = BeginPaint(window, &paintStruct);
      paint(window, context);
      EndPaint(window, &paintStruct);
      return 0;
    }
    // wParam is the caller's device context, so painting goes there directly, without BeginPaint.
    case WM_PRINTCLIENT:  // what PrintWindow asks for
      paint(window, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* windowClass() {
  // The static initializer runs once, so RegisterClassW is called only on the first use.
  static const wchar_t* name = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuelboPaintedWindow";
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&windowClass);
    return windowClass.lpszClassName;
  }();
  return name;
}

}  // namespace

HWND CreatePaintedWindow(const std::wstring& title, RECT rect, const WindowLook& look) {
  DWORD style = look.framed ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  HWND window = CreateWindowExW(look.topmost ? WS_EX_TOPMOST : 0, windowClass(), title.c_str(), style, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // Nothing is recorded in g_fills for a window that could not be made.
  if (window == nullptr) return nullptr;
  {
    std::lock_guard lock(g_looksMutex);
    // The look is recorded before ShowWindow and UpdateWindow, because UpdateWindow sends WM_PAINT
    // at once and paint must find the look.
    g_fills[window] = look.fill;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

}  // namespace quelbo::testing
