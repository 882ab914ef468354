#include "platform/library.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace quelbo::platform {

Result<SharedLibrary> SharedLibrary::Open(const std::filesystem::path& file) {
  // The altered search order finds the DLLs it depends on in its own folder first.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return Fail(win32::LastErrorText());
  return SharedLibrary(module);
}

void* SharedLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle.get()), name));
}

void SharedLibrary::Unload::operator()(void* handle) const { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace quelbo::platform
