#include "platform/launch.hpp"

#include <spawn.h>

#include <cstring>

extern char** environ;

namespace quelbo::platform {

Status StartProgram(const std::filesystem::path& program) {
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t child = 0;
  // posix_spawn reports an exec failure of the child (missing file, no permission) here.
  if (int error = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ); error != 0) {
    return Fail(std::strerror(error));
  }
  return {};
}

}  // namespace quelbo::platform
