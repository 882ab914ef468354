#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/native/tempfile.hpp"

namespace quelbo::file::native {

std::expected<std::FILE*, std::error_code> CreateNewFile(const std::filesystem::path& path) {
  // O_EXCL: a file (or link) already at the name is an error, never opened.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    std::error_code error(errno, std::generic_category());
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(error);
  }
  return file;
}

}  // namespace quelbo::file::native
