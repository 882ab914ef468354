// Credentials in the Windows Credential Manager: generic credentials kept for this user on
// this machine (CRED_PERSIST_LOCAL_MACHINE). The calls answer at once (no prompts), so the
// deadlines have nothing to bound here.
#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <wincred.h>

#include <fmt/format.h>

#include "platform/credentials.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::platform {

Result<std::vector<uint8_t>> ReadCredential(std::string_view target, CredentialDeadlines) {
  std::wstring name = win32::Widen(target);
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    DWORD error = GetLastError();
    return Fail(fmt::format("cannot read credential {}: {}", target, win32::ErrorText(error)),
                error == ERROR_NOT_FOUND ? ErrorKind::notFound : ErrorKind::unavailable);
  }
  std::vector<uint8_t> blob(credential->CredentialBlob, credential->CredentialBlob + credential->CredentialBlobSize);
  CredFree(credential);
  return blob;
}

Status WriteCredential(std::string_view target, std::span<const uint8_t> blob, CredentialDeadlines) {
  std::wstring name = win32::Widen(target);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = const_cast<uint8_t*>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0))
    return Fail(fmt::format("cannot store credential {}: {}", target, win32::LastErrorText()), ErrorKind::unavailable);
  return {};
}

}  // namespace quelbo::platform
