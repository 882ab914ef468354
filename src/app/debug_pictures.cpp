/*
 * Saves debug pictures as PNG files in a screens folder under the working directory, named by
 * prefix and local time.
 */
#include "app/debug_pictures.hpp"

#include <fmt/chrono.h>

#include <ctime>

#include "backend/capture/png.hpp"

namespace quelbo::app {
namespace {

std::string localTimestamp() { return fmt::format("{:%Y%m%d_%H%M%S}", fmt::localtime(std::time(nullptr))); }

}  // namespace

Result<std::filesystem::path> saveScreensPicture(std::string_view prefix, const capture::RgbaImage& image) {
  const std::filesystem::path folder = "screens";
  std::error_code ignored;  // a failure shows when the file is written
  std::filesystem::create_directories(folder, ignored);
  // Two saves with the same prefix in one second get the same file name.
  const std::filesystem::path path = folder / fmt::format("{}_{}.png", prefix, localTimestamp());
  TRY(capture::WritePNGFile(path, image));
  return path;
}

}  // namespace quelbo::app
