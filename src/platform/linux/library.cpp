#include "platform/library.hpp"

#include <dlfcn.h>

namespace quelbo::platform {

Result<SharedLibrary> SharedLibrary::Open(const std::filesystem::path& file) {
  // RTLD_LOCAL keeps its symbols from standing in for anything else the program loads.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(dlerror());
  return SharedLibrary(handle);
}

void* SharedLibrary::Symbol(const char* name) const { return dlsym(m_handle.get(), name); }

void SharedLibrary::Unload::operator()(void* handle) const { dlclose(handle); }

}  // namespace quelbo::platform
