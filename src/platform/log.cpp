#include "platform/log.hpp"

#include <fmt/chrono.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/native/log.hpp"

namespace quelbo {
namespace {

std::mutex g_outputMutex;

void writeWhole(std::FILE* stream, std::string_view line) {
  std::lock_guard lock(g_outputMutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void LogLine(std::string_view message) {
  std::string line = fmt::format("{:%Y/%m/%d %H:%M:%S} {}\n", fmt::localtime(std::time(nullptr)), message);
  // Standard error is unbuffered, so a line can go out in one system call, which the
  // system keeps whole. The busy service logs every request, and its threads need not
  // queue behind each other's writes then.
  size_t written = native::WriteStandardErrorAtOnce(line);
  if (written == line.size()) return;
  writeWhole(stderr, std::string_view(line).substr(written));
}

void PrintLine(std::string_view message) { writeWhole(stdout, fmt::format("{}\n", message)); }

}  // namespace quelbo
