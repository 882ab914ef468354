// Text at the Win32 boundary: the platform interface speaks UTF-8, the wide-character
// APIs UTF-16, and Win32 errors become sentences for error messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quelbo::platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The path in UTF-8, whatever the system's code page.
std::string PathText(const std::filesystem::path& path);
// The system's sentence for a Win32 error code (GetLastError()), without the final line
// break, followed by its number: "Access is denied. (5)".
std::string ErrorText(unsigned long code);
// The same for the calling thread's last error.
std::string LastErrorText();

}  // namespace quelbo::platform::win32
