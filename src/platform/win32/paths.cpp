#include "platform/paths.hpp"

#include <windows.h>

#include <string>

#include "platform/win32/wide.hpp"

namespace quelbo::platform {

Result<std::filesystem::path> ExecutablePath() {
  // GetModuleFileNameW cuts the name to the buffer and says so only by filling it.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Fail("cannot determine the executable path: " + win32::LastErrorText());
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quelbo::platform
