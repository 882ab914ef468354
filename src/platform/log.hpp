// The process-wide logger: one line per message on standard error, prefixed with the
// local date and time as "YYYY/MM/DD HH:MM:SS ". Safe from any thread; lines never mix.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace quelbo {

void LogLine(std::string_view message);

template <class... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
  LogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Writes one whole line (a line break is added) to standard output, for the
// diagnostics that belong there. Safe from any thread.
void PrintLine(std::string_view message);

}  // namespace quelbo
