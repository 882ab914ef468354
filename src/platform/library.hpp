// A shared library loaded while the program runs, and the addresses of what it exports: for
// optional components (an inference runtime) whose absence or mismatch must be an error to
// report, never a program that cannot start.
#pragma once

#include <filesystem>
#include <memory>

#include "common/error.hpp"

namespace quelbo::platform {

class SharedLibrary {
 public:
  // Loads `file`; the libraries it needs are looked for beside it first. Error: the
  // system's reason (the caller says what it was loading).
  static Result<SharedLibrary> Open(const std::filesystem::path& file);

  // The address of the exported function `name`; null when the library has none.
  void* Symbol(const char* name) const;

 private:
  struct Unload {
    void operator()(void* handle) const;
  };
  explicit SharedLibrary(void* handle) : m_handle(handle) {}
  std::unique_ptr<void, Unload> m_handle;
};

}  // namespace quelbo::platform
