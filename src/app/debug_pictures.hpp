// Pictures kept in debug mode: the screen of a published lobby or of a match's end.
#pragma once

#include <filesystem>
#include <string_view>

#include "backend/capture/image.hpp"
#include "common/error.hpp"

namespace quelbo::app {

// Writes the image as screens/<prefix>_YYYYMMDD_HHMMSS.png (local time) under the working
// directory, creating the folder when missing, and returns the file's path.
Result<std::filesystem::path> saveScreensPicture(std::string_view prefix, const capture::RgbaImage& image);

}  // namespace quelbo::app
