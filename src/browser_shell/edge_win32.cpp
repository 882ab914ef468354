// Finding msedge.exe on Windows: App Paths is where installers register a program's
// location for the shell; the install folders cover a missing or stale registration.
#include <windows.h>

#include <array>
#include <cstdlib>

#include "browser_shell/edge.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::browser_shell {
namespace {

constexpr const wchar_t* kAppPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

std::optional<std::filesystem::path> registered(HKEY root) {
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  // The key's default value; environment references in it are expanded.
  if (RegGetValueW(root, kAppPath, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring_view path(value);
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  return std::filesystem::path(path);
}

std::optional<std::filesystem::path> installedUnder(const wchar_t* variable) {
  const wchar_t* folder = _wgetenv(variable);
  if (folder == nullptr || *folder == L'\0') return std::nullopt;
  return std::filesystem::path(folder) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
}

bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

Result<std::filesystem::path> FindEdge() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (auto path = registered(root); path && isFile(*path)) return *path;
  }
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    if (auto path = installedUnder(variable); path && isFile(*path)) return *path;
  }
  return Fail("Microsoft Edge was found neither under App Paths\\msedge.exe nor in the Program Files or "
              "local application data folders",
              ErrorKind::notFound);
}

}  // namespace quelbo::browser_shell
