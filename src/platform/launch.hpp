// Starting another program without waiting for it.
#pragma once

#include <filesystem>

#include "common/error.hpp"

namespace quelbo::platform {

// Starts the program with no arguments, this process's environment and working
// directory, and returns without waiting for it. Errors when it cannot be started.
Status StartProgram(const std::filesystem::path& program);

}  // namespace quelbo::platform
