// quelbo-game-window: a stand-in for the game's window on Windows, for the tests and for
// trying QUELBO without the game. Shows a PNG file in a borderless window titled
// "DeadByDaylight" at the picture's size and shows the file anew whenever it changes
// (checked ten times a second). A file that cannot be read or decoded, such as one caught
// half written, leaves the last good picture on screen. Prints "showing <W>x<H>" after
// every new picture. quelbo-lobby-sim --png draws lobby scenes into such a file.
// Usage: quelbo-game-window PICTURE.png [LEFT TOP]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backend/capture/png.hpp"
#include "platform/file.hpp"

namespace {

using namespace quelbo;

constexpr wchar_t kTitle[] = L"DeadByDaylight";
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMilliseconds = 100;

// A picture in the layout GDI draws from: 32-bit BGRX rows, top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgrx;
};

Result<Picture> readPicture(const std::filesystem::path& path) {
  TRY_ASSIGN(const std::string bytes, file::Read(path));
  TRY_ASSIGN(const capture::RgbaImage image, capture::DecodePNG(bytes));
  Picture picture{image.width, image.height, image.pixels};
  for (std::size_t i = 0; i + 3 < picture.bgrx.size(); i += 4) std::swap(picture.bgrx[i], picture.bgrx[i + 2]);
  return picture;
}

// The file's identity for change detection: modification time and size; none while the
// file is missing.
using Stamp = std::optional<std::pair<ULONGLONG, ULONGLONG>>;

Stamp stamp(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return std::pair{ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime,
                   ULONGLONG(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
}

struct Shown {
  std::filesystem::path path;
  Stamp lastStamp;
  Picture picture;
};
// What the window shows; only the window's thread touches it.
Shown g_shown;

// Shows the file again when it changed since the last look.
void refresh(HWND window) {
  const auto now = stamp(g_shown.path);
  if (now == g_shown.lastStamp) return;
  g_shown.lastStamp = now;
  auto next = readPicture(g_shown.path);
  if (!next) {
    std::fprintf(stderr, "quelbo-game-window: %s\n", next.error().message().c_str());
    return;
  }
  g_shown.picture = std::move(*next);
  SetWindowPos(window, nullptr, 0, 0, g_shown.picture.width, g_shown.picture.height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window, nullptr, FALSE);
  std::printf("showing %dx%d\n", g_shown.picture.width, g_shown.picture.height);
  std::fflush(stdout);
}

void draw(HDC dc) {
  const Picture& picture = g_shown.picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, 0, 0, picture.width, picture.height, 0, 0, picture.width, picture.height, picture.bgrx.data(),
                &info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      draw(BeginPaint(window, &paint));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:  // what a capture of the window's own pixels asks for
      draw(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_TIMER: refresh(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 4) {
    std::fputs("usage: quelbo-game-window PICTURE.png [LEFT TOP]\n", stderr);
    return 2;
  }
  g_shown.path = argv[1];
  g_shown.lastStamp = stamp(g_shown.path);
  auto first = readPicture(g_shown.path);
  if (!first) {
    std::fprintf(stderr, "quelbo-game-window: %s\n", first.error().message().c_str());
    return 1;
  }
  g_shown.picture = std::move(*first);
  const int left = argc == 4 ? _wtoi(argv[2]) : 0, top = argc == 4 ? _wtoi(argv[3]) : 0;

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  windowClass.lpszClassName = L"QuelboGameWindow";
  RegisterClassW(&windowClass);
  HWND window =
      CreateWindowExW(0, windowClass.lpszClassName, kTitle, WS_POPUP | WS_VISIBLE, left, top, g_shown.picture.width,
                      g_shown.picture.height, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  SetTimer(window, kPollTimer, kPollMilliseconds, nullptr);
  std::printf("showing %dx%d\n", g_shown.picture.width, g_shown.picture.height);
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
