// What each operating system implements for platform/log.hpp. Not for callers outside the
// logger.
#pragma once

#include <cstddef>
#include <string_view>

namespace quelbo::native {

// Writes `bytes` to standard error in one system call when the system keeps such a write
// whole (on Linux: up to PIPE_BUF bytes, on a pipe, a terminal or a file) and returns how
// many bytes went out; 0 when nothing did or `bytes` is too long for one whole write. The
// caller writes the rest. Any thread, without a lock.
size_t WriteStandardErrorAtOnce(std::string_view bytes);

}  // namespace quelbo::native
