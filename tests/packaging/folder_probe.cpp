// Stands in for quelbo.exe in the installer test: prints the folder it runs from, as
// Windows names it, so the test sees where the installed program starts.
#include <windows.h>

#include <cstdio>
#include <filesystem>

int wmain() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 1;
  std::printf("folder %s\n", std::filesystem::path(path).parent_path().string().c_str());
  return 0;
}
