// A console program the process tests start: each mode shows one thing a child can see
// or do. Usage: quelbo_test_child <mode> [arguments...]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string narrow(const wchar_t* wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();
  return text;
}

void write(HANDLE stream, const std::string& text) {
  DWORD written = 0;
  WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void out(const std::string& text) { write(GetStdHandle(STD_OUTPUT_HANDLE), text); }

// Starts this program again with `arguments` and returns its process id.
DWORD startSelf(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 0;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"echo") {  // each argument on a line of its own
    for (int i = 2; i < argc; ++i) out("[" + narrow(argv[i]) + "]\n");
    return 0;
  }
  if (mode == L"streams" && argc == 5) {  // <standard output> <standard error> <exit code>
    out(narrow(argv[2]));
    write(GetStdHandle(STD_ERROR_HANDLE), narrow(argv[3]));
    return std::wcstol(argv[4], nullptr, 10);
  }
  if (mode == L"flood" && argc == 3) {  // <bytes> to each stream, alternating
    long total = std::wcstol(argv[2], nullptr, 10);
    std::string chunk(4096, 'o'), errorChunk(4096, 'e');
    for (long sent = 0; sent < total; sent += 4096) {
      out(chunk);
      write(GetStdHandle(STD_ERROR_HANDLE), errorChunk);
    }
    return 0;
  }
  if (mode == L"stdin") {  // how many bytes standard input holds
    char buffer[256];
    DWORD count = 0, total = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) && count > 0)
      total += count;
    out(std::to_string(total) + " bytes in\n");
    return 0;
  }
  if (mode == L"where") {  // the working folder, then the named variables
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    out(narrow(folder) + "\n");
    for (int i = 2; i < argc; ++i) {
      const wchar_t* value = _wgetenv(argv[i]);
      out(narrow(argv[i]) + "=" + (value ? narrow(value) : "<unset>") + "\n");
    }
    return 0;
  }
  if (mode == L"window") {  // how the parent asked the window to show
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
    out(std::string(hidden ? "hidden" : "shown") + (GetConsoleWindow() ? " console\n" : " no-console\n"));
    return 0;
  }
  if (mode == L"sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(std::wcstol(argv[2], nullptr, 10)));
    return 0;
  }
  if (mode == L"record" && argc >= 3) {  // <file> <arguments...>: the arguments, a line each
    std::string lines;
    for (int i = 3; i < argc; ++i) lines += narrow(argv[i]) + "\n";
    HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    write(file, lines);
    CloseHandle(file);
    return 0;
  }
  if (mode == L"tree") {  // starts a sleeping child, prints its process id, sleeps
    DWORD child = startSelf(L"sleep 60000");
    out(std::to_string(child) + "\n");
    Sleep(60000);
    return 0;
  }
  return 99;
}
