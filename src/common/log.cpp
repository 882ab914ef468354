#include "common/log.hpp"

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

void writeWhole(std::FILE* stream, const std::string& line) {
  std::lock_guard lock(g_outputMutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void LogLine(std::string_view message) {
  writeWhole(stderr, fmt::format("{} {}\n", timestampNow(), message));
}

void PrintLine(std::string_view message) { writeWhole(stdout, fmt::format("{}\n", message)); }

}  // namespace quelbo
