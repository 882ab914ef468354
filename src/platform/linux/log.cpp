/*
 * Writes a log line to standard error with one write call when it fits, else reports 0.
 */
#include <limits.h>
#include <unistd.h>

#include "platform/native/log.hpp"

namespace quelbo::native {

size_t WriteStandardErrorAtOnce(std::string_view bytes) {
  // Over PIPE_BUF bytes, nothing is written and the caller writes the whole line under its lock.
  if (bytes.size() > PIPE_BUF) return 0;
  ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
  return written > 0 ? static_cast<size_t>(written) : 0;
}

}  // namespace quelbo::native
