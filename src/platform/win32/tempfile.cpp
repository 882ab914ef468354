#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/native/tempfile.hpp"

namespace quelbo::file::native {

std::expected<std::FILE*, std::error_code> CreateNewFile(const std::filesystem::path& path) {
  // CREATE_NEW: a file already at the name is an error, never opened. The handle is not
  // inheritable; the temporary folder is the user's own.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      return std::unexpected(std::make_error_code(std::errc::file_exists));
    return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
  }
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  std::FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
  if (file == nullptr) {
    std::error_code error(errno, std::generic_category());
    if (descriptor < 0)
      CloseHandle(handle);
    else
      _close(descriptor);
    DeleteFileW(path.c_str());
    return std::unexpected(error);
  }
  return file;
}

}  // namespace quelbo::file::native
