/*
 * Reads a whole file through a binary input stream. A failed open with errno ENOENT becomes
 * notFound, and any other failure becomes a generic error.
 */
#include "platform/file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quelbo::file {

Result<std::string> Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is saved before fmt::format and strerror can change it.
    int error = errno;
    return Fail(fmt::format("cannot open {}: {}", path.string(), std::strerror(error)),
                error == ENOENT ? ErrorKind::notFound : ErrorKind::generic);
  }
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Fail(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
  return bytes;
}

}  // namespace quelbo::file
