#include "backend/ocr/tesseract.hpp"

#include <optional>

#include "backend/ocr/zones.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace quelbo::ocr {
namespace {

// The application's tessdata folder beside the executable (built with the program), when it
// holds the Latin-script model under the name the command line asks for.
std::optional<std::filesystem::path> applicationTessdata() {
  auto executable = platform::ExecutablePath();
  if (!executable) return std::nullopt;
  auto folder = executable->parent_path() / "tessdata";
  std::error_code error;
  if (!std::filesystem::is_regular_file(folder / "script" / "Latin.traineddata", error)) return std::nullopt;
  return folder;
}

process::Command tesseractCommand(const std::filesystem::path& tesseractPath, const std::filesystem::path& image) {
  process::Command command;
  command.program = tesseractPath;
  command.arguments = {image.string(), "stdout", "-l", "script/Latin", "--psm", "11"};
  command.standardError = process::StandardError::discard;
  command.timeout = kEngineTimeout;
  // Tesseract's OpenMP threads would oversubscribe the cores with one process per zone.
  command.environment = {{"OMP_THREAD_LIMIT", "1"}};
  // Works for any Tesseract installation: the model is found by name in this folder.
  if (auto tessdata = applicationTessdata()) {
    command.environment.emplace_back("TESSDATA_PREFIX", tessdata->string());
  }
  process::hideWindow(command);
  return command;
}

}  // namespace

Result<std::vector<OCRResult>> ProcessImages(const std::vector<capture::RgbaImage>& images,
                                             const std::filesystem::path& tesseractPath) {
  return ReadZones(images, [&](const capture::RgbaImage& image) { return processSingleImage(image, tesseractPath); });
}

Result<std::string> processSingleImage(const capture::RgbaImage& image, const std::filesystem::path& tesseractPath) {
  TRY_ASSIGN(file::TempFile png, WriteZoneImage(image, "quelbo_ocr_"));
  auto done = process::Run(tesseractCommand(tesseractPath, png.path()));
  if (!done) return FailWrap("tesseract failed", done.error());
  if (auto exit = done->success(); !exit) return FailWrap("tesseract failed", exit.error());
  return std::move(done->standardOutput);
}

}  // namespace quelbo::ocr
