// Systems other than Windows have no Microsoft Edge to look for: the program shows its
// page in its own window there.
#include "browser_shell/edge.hpp"

namespace quelbo::browser_shell {

Result<std::filesystem::path> FindEdge() {
  return Fail("Microsoft Edge is looked for on Windows only", ErrorKind::notFound);
}

}  // namespace quelbo::browser_shell
