// Must not compile cleanly: a Result that nobody looks at (see tests/common/CMakeLists.txt).
#include "common/error.hpp"

quelbo::Status save() { return quelbo::Fail("disk full"); }

int main() {
  save();
  return 0;
}
