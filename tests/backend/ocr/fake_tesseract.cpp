// A stand-in for Windows' Tesseract (tesseract.exe). It checks the command line, the
// environment and the hidden window the runner must give it, then prints a lobby slot's
// text. A wrong start exits 97 with the reason on standard output, where the test sees it
// (the runner discards standard error).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>

namespace {

int fail(const std::wstring& why) {
  std::wprintf(L"fake tesseract: %ls", why.c_str());
  return 97;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 7) return fail(L"want 6 arguments, got " + std::to_wstring(argc - 1));
  std::filesystem::path image(argv[1]);
  std::wstring name = image.filename().wstring();
  if (!name.starts_with(L"quelbo_ocr_") || !name.ends_with(L".png")) return fail(L"image: " + image.wstring());
  if (!std::filesystem::is_regular_file(image)) return fail(L"no image at " + image.wstring());
  std::wstring rest;
  for (int i = 2; i < argc; ++i) rest += (i > 2 ? L" " : L"") + std::wstring(argv[i]);
  if (rest != L"stdout -l script/Latin --psm 11") return fail(L"arguments: " + rest);
  const wchar_t* threads = _wgetenv(L"OMP_THREAD_LIMIT");
  if (!threads || std::wstring(threads) != L"1") return fail(L"OMP_THREAD_LIMIT");
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  if (!(startup.dwFlags & STARTF_USESHOWWINDOW) || startup.wShowWindow != SW_HIDE) return fail(L"window not hidden");
  if (GetConsoleWindow() != nullptr) return fail(L"a console window was opened");
  std::fputs("noise on standard error\n", stderr);
  std::fputs("NURSE\n\nXx_Player-1\n", stdout);  // text mode: the lines end in CR LF, as Windows programs' do
  return 0;
}
