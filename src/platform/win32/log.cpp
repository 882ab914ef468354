#include "platform/native/log.hpp"

namespace quelbo::native {

// Windows does not promise that one write to a pipe or console stays whole among other
// threads' writes, so every line goes through the logger's lock.
size_t WriteStandardErrorAtOnce(std::string_view) { return 0; }

}  // namespace quelbo::native
