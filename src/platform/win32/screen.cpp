// The screen facility on Win32: top-level windows through EnumWindows, the monitors
// through EnumDisplayMonitors, screen rectangles copied with BitBlt and a window's own
// pixels with PrintWindow (PW_RENDERFULLCONTENT, which also renders windows that draw with
// DirectX), each into a 32-bit top-down DIB section.
#include "platform/screen.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/log.hpp"
#include "platform/win32/wide.hpp"

#ifndef PW_RENDERFULLCONTENT
#define PW_RENDERFULLCONTENT 0x00000002
#endif

namespace quelbo::platform {
namespace {

ScreenRect rectOf(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
  ScreenRect both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
  if (both.width() <= 0 || both.height() <= 0) return {};
  return both;
}

// A memory device context holding a 32-bit top-down DIB section of the given size,
// black at first.
class Bitmap {
  static constexpr std::uint8_t kUntouched = 0x5a;

 public:
  Bitmap(int width, int height) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_context = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_context, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    if (m_context && m_bitmap) m_previous = SelectObject(m_context, m_bitmap);
  }
  ~Bitmap() {
    if (m_previous) SelectObject(m_context, m_previous);
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_context) DeleteDC(m_context);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  bool valid() const { return m_previous != nullptr && m_bits != nullptr; }
  HDC context() const { return m_context; }

  // Marks every pixel's unused fourth byte, which drawing into the bitmap clears or sets
  // opaque, so that untouched() can tell whether anything was drawn.
  void markUntouched() {
    auto* bgrx = static_cast<std::uint8_t*>(m_bits);
    for (size_t i = 3; i < size_t(m_width) * m_height * 4; i += 4) bgrx[i] = kUntouched;
  }
  bool untouched() const {
    GdiFlush();
    const auto* bgrx = static_cast<const std::uint8_t*>(m_bits);
    for (size_t i = 0; i < size_t(m_width) * m_height * 4; i += 4) {
      if (bgrx[i] != 0 || bgrx[i + 1] != 0 || bgrx[i + 2] != 0 || bgrx[i + 3] != kUntouched) return false;
    }
    return true;
  }

  // The pixels of `area` (in the bitmap's coordinates) as RGBA; what lies outside the
  // bitmap is black.
  ScreenPixels pixels(ScreenRect area) const {
    GdiFlush();  // drawing may still be queued
    ScreenPixels out{area.width(), area.height(), std::vector<std::uint8_t>(size_t(area.width()) * area.height() * 4)};
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    ScreenRect inside = intersection(area, {0, 0, m_width, m_height});
    const auto* bgra = static_cast<const std::uint8_t*>(m_bits);
    for (int y = inside.top; y < inside.bottom; ++y) {
      for (int x = inside.left; x < inside.right; ++x) {
        const std::uint8_t* from = bgra + (size_t(y) * m_width + x) * 4;
        std::uint8_t* to = out.rgba.data() + (size_t(y - area.top) * area.width() + (x - area.left)) * 4;
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      }
    }
    return out;
  }

 private:
  int m_width, m_height;
  HDC m_context = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
  void* m_bits = nullptr;
};

struct WindowSearch {
  const std::function<bool(std::string_view)>* matches;
  HWND found = nullptr;
};

BOOL CALLBACK visitWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  int length = GetWindowTextLengthW(window);
  std::wstring title(size_t(length) + 1, L'\0');
  title.resize(size_t(GetWindowTextW(window, title.data(), length + 1)));
  if (!(*search->matches)(win32::Narrow(title))) return TRUE;
  search->found = window;
  return FALSE;
}

Result<ScreenRect> contentOf(HWND window) {
  RECT client{};
  POINT origin{0, 0};
  if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin))
    return Fail("cannot read the window's area: " + win32::LastErrorText());
  return ScreenRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

ScreenRect virtualScreen() {
  int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

BOOL CALLBACK visitMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* displays = reinterpret_cast<std::vector<ScreenRect>*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  // The primary monitor is display 0.
  auto at = (info.dwFlags & MONITORINFOF_PRIMARY) ? displays->begin() : displays->end();
  displays->insert(at, rectOf(info.rcMonitor));
  return TRUE;
}

Result<ScreenPixels> readScreen(ScreenRect rect) {
  Bitmap bitmap(rect.width(), rect.height());
  if (!bitmap.valid()) return Fail("cannot make a bitmap to capture into: " + win32::LastErrorText());
  // Only the part on the screen is copied; the rest stays black.
  ScreenRect onScreen = intersection(rect, virtualScreen());
  if (onScreen.width() > 0) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return Fail("cannot read the screen", ErrorKind::unavailable);
    BOOL copied = BitBlt(bitmap.context(), onScreen.left - rect.left, onScreen.top - rect.top, onScreen.width(),
                         onScreen.height(), screen, onScreen.left, onScreen.top, SRCCOPY | CAPTUREBLT);
    ReleaseDC(nullptr, screen);
    if (!copied) return Fail("cannot read the screen: " + win32::LastErrorText(), ErrorKind::unavailable);
  }
  return bitmap.pixels({0, 0, rect.width(), rect.height()});
}

std::string sizeText(ScreenRect rect) { return fmt::format("{}x{}", rect.width(), rect.height()); }

}  // namespace

Result<std::optional<TopLevelWindow>> FindTopLevelWindow(const std::function<bool(std::string_view title)>& matches) {
  WindowSearch search{&matches};
  EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return std::nullopt;
  RECT outer{};
  if (!GetWindowRect(search.found, &outer)) return Fail("cannot read the window's area: " + win32::LastErrorText());
  TRY_ASSIGN(ScreenRect content, contentOf(search.found));
  return TopLevelWindow{reinterpret_cast<WindowId>(search.found), rectOf(outer), content};
}

Result<std::vector<ScreenRect>> ActiveDisplays() {
  std::vector<ScreenRect> displays;
  if (!EnumDisplayMonitors(nullptr, nullptr, visitMonitor, reinterpret_cast<LPARAM>(&displays)) || displays.empty())
    return Fail("cannot list the displays", ErrorKind::unavailable);
  return displays;
}

Result<ScreenPixels> CaptureScreen(ScreenRect rect) {
  if (rect.width() <= 0 || rect.height() <= 0) return Fail("empty capture rectangle " + sizeText(rect));
  return readScreen(rect);
}

Result<ScreenPixels> CaptureWindow(WindowId id, ScreenRect area) {
  if (area.width() <= 0 || area.height() <= 0) return Fail("empty capture rectangle " + sizeText(area));
  HWND window = reinterpret_cast<HWND>(id);
  if (!IsWindow(window)) return Fail("the window no longer exists");
  if (!IsWindowVisible(window) || IsIconic(window)) return Fail("the window is not shown");
  TRY_ASSIGN(ScreenRect content, contentOf(window));
  Bitmap bitmap(content.width(), content.height());
  if (!bitmap.valid()) return Fail("cannot make a bitmap to capture into: " + win32::LastErrorText());
  // Wine reports success for a window of another process but cannot let it draw into this
  // process's bitmap: a bitmap left untouched is read from the screen too.
  bitmap.markUntouched();
  const bool printed = PrintWindow(window, bitmap.context(), PW_CLIENTONLY | PW_RENDERFULLCONTENT);
  if (printed && !bitmap.untouched()) return bitmap.pixels(area);

  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    Log("Window capture unavailable ({}), reading the screen instead",
        printed ? "the window drew nothing" : win32::LastErrorText());
  }
  TRY_ASSIGN(ScreenPixels onScreen, readScreen({content.left + area.left, content.top + area.top,
                                                content.left + area.right, content.top + area.bottom}));
  // Parts of the area outside the content are black here too.
  ScreenRect inside = intersection(area, {0, 0, content.width(), content.height()});
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      if (y + area.top >= inside.top && y + area.top < inside.bottom && x + area.left >= inside.left &&
          x + area.left < inside.right)
        continue;
      std::fill_n(onScreen.rgba.begin() + (size_t(y) * area.width() + x) * 4, 3, std::uint8_t{0});
    }
  }
  return onScreen;
}

}  // namespace quelbo::platform
