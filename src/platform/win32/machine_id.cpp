// The machine identifier on Windows: the MachineGuid that Windows writes at installation,
// read from the 64-bit view of the registry so that a 32-bit build would read the same.
#include "platform/machine_id.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace quelbo::platform {

Result<std::string> MachineId() {
  constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Cryptography";
  wchar_t value[128];
  DWORD size = sizeof value;
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                                nullptr, value, &size);
  if (status != ERROR_SUCCESS)
    return Fail("no machine id (HKLM\\SOFTWARE\\Microsoft\\Cryptography\\MachineGuid: " +
                    win32::ErrorText(static_cast<unsigned long>(status)) + ")",
                ErrorKind::notFound);
  std::wstring_view guid(value, size / sizeof(wchar_t));
  while (!guid.empty() && guid.back() == L'\0') guid.remove_suffix(1);
  if (guid.empty()) return Fail("no machine id (MachineGuid is empty)", ErrorKind::notFound);
  return win32::Narrow(guid);
}

}  // namespace quelbo::platform
