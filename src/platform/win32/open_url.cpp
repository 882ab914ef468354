// The default browser through ShellExecuteW: Windows starts the program registered for
// the address's scheme (http, https), as a click on a link would.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include "platform/native/open_url.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::platform::native {

Status OpenInBrowser(const std::string& address) {
  std::wstring wide = win32::Widen(address);
  // ShellExecuteW may start COM servers for the handler: the calling thread needs COM.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (result > 32) return {};
  return Fail(win32::ErrorText(error));
}

}  // namespace quelbo::platform::native
