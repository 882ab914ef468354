#include "common/log.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace quelbo {
namespace {

std::mutex g_outputMutex;

std::string timestampNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

void writeWhole(std::FILE* stream, std::string_view line) {
  std::lock_guard lock(g_outputMutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void LogLine(std::string_view message) {
  std::string line = fmt::format("{} {}\n", timestampNow(), message);
  // Standard error is unbuffered, so a line can go out in one write(2), which the kernel
  // keeps whole on a pipe (up to PIPE_BUF bytes), a terminal or a file. The busy service
  // logs every request, and its threads need not queue behind each other's writes then.
  ssize_t written = line.size() <= PIPE_BUF ? ::write(STDERR_FILENO, line.data(), line.size()) : 0;
  if (written == ssize_t(line.size())) return;
  writeWhole(stderr, std::string_view(line).substr(size_t(std::max<ssize_t>(written, 0))));
}

void PrintLine(std::string_view message) { writeWhole(stdout, fmt::format("{}\n", message)); }

}  // namespace quelbo
