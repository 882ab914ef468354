/*
 * Finds the running executable by reading the /proc/self/exe link.
 */
#include "platform/paths.hpp"

#include <system_error>

namespace quelbo::platform {

Result<std::filesystem::path> ExecutablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // The error_code overload reports failure here instead of throwing.
  if (error) return Fail("cannot determine the executable path: " + error.message());
  return path;
}

}  // namespace quelbo::platform
