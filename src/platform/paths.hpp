// Where the running program lives.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/error.hpp"

namespace quelbo::platform {

// Absolute path of the running executable, or an error when the system cannot tell.
Result<std::filesystem::path> ExecutablePath();

}  // namespace quelbo::platform

namespace quelbo::platform {

// The Tesseract program a new settings file names: on Linux the bare program name,
// looked up on the search path; on Windows the engine installed in a folder beside the
// program (a relative path, resolved against the current folder).
#ifdef _WIN32
inline constexpr std::string_view kDefaultTesseractPath = "tesseract\\tesseract.exe";
#else
inline constexpr std::string_view kDefaultTesseractPath = "tesseract";
#endif

}  // namespace quelbo::platform
