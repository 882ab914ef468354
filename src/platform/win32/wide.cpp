/*
 * Converts text between UTF-8 and UTF-16 and turns Win32 error codes into readable messages. Each
 * conversion calls the Win32 converter twice: first with no buffer to learn the length, then to
 * fill a string of exactly that size. ErrorText builds on Narrow, and LastErrorText builds on
 * ErrorText.
 */
#include "platform/win32/wide.hpp"

#include <windows.h>

#include <fmt/format.h>

namespace quelbo::platform::win32 {

std::wstring Widen(std::string_view utf8) {
  // Empty input returns at once, so the converter is never called with a length of zero.
  if (utf8.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int size =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::string PathText(const std::filesystem::path& path) { return Narrow(path.native()); }

std::string ErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When FormatMessageW knows no message, text stays null and the view is empty, so the result
  // falls back to "error 5".
  std::wstring_view sentence(text, text ? length : 0);
  // Trims the trailing CR, LF and spaces that system messages end with.
  while (!sentence.empty() && (sentence.back() == L'\n' || sentence.back() == L'\r' || sentence.back() == L' '))
    sentence.remove_suffix(1);
  std::string result =
      sentence.empty() ? fmt::format("error {}", code) : fmt::format("{} ({})", Narrow(sentence), code);
  // Frees the buffer that FORMAT_MESSAGE_ALLOCATE_BUFFER allocated, only after Narrow has copied
  // the text out.
  LocalFree(text);
  return result;
}

std::string LastErrorText() { return ErrorText(GetLastError()); }

}  // namespace quelbo::platform::win32
