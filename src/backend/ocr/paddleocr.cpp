/*
 * Reads text by running the PaddleOCR-json program once per zone image. Each image is written to a
 * temporary PNG, and the program is started in its own folder with an English config file and that
 * image's path. Its standard output is searched for a JSON object, which is decoded through the
 * json::Fields mappings into a status code and a list of boxes. ProcessImagesPaddle hands each
 * image to processSingleImagePaddle through ReadZones, and each zone's box texts are joined by
 * line feeds.
 */
#include "backend/ocr/paddleocr.hpp"

#include <fmt/format.h>

#include "backend/ocr/zones.hpp"
#include "common/json.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace quelbo::ocr {
namespace {

// What the engine prints: a status code and one entry per text box, in its order.
struct PaddleOCRBox {
  std::string Text;
  double Score = 0;  // the engine's confidence; not used
};
struct PaddleOCRResult {
  int Code = 0;
  std::vector<PaddleOCRBox> Data;
};

// Only these two codes count as a read; with no text, Data is empty and the raw text is "".
constexpr int kCodeTextFound = 100;
constexpr int kCodeNoText = 101;

}  // namespace
}  // namespace quelbo::ocr

// These map each JSON key to its member for json::Decode.
template <>
struct quelbo::json::Fields<quelbo::ocr::PaddleOCRBox> {
  static constexpr auto kList =
      std::tuple{Field{"text", &ocr::PaddleOCRBox::Text}, Field{"score", &ocr::PaddleOCRBox::Score}};
};
template <>
struct quelbo::json::Fields<quelbo::ocr::PaddleOCRResult> {
  static constexpr auto kList =
      std::tuple{Field{"code", &ocr::PaddleOCRResult::Code}, Field{"data", &ocr::PaddleOCRResult::Data}};
};

namespace quelbo::ocr {
namespace {

process::Command paddleCommand(const std::filesystem::path& enginePath, const std::filesystem::path& image) {
  process::Command command;
  command.program = enginePath;
  command.arguments = {"--config_path=models/config_en.txt", "--cls=0", "-image_path=" + image.string()};
  // "models/..." resolves inside the engine's own folder.
  command.workingDirectory = enginePath.parent_path();
  command.timeout = kEngineTimeout;
  process::hideWindow(command);
  return command;
}

// The raw text from the engine's standard output: start-up lines, then one JSON object.
Result<std::string> rawTextFrom(std::string_view output) {
  // Decoding starts at the first "{", skipping the start-up lines the engine prints first.
  auto start = output.find('{');
  if (start == std::string_view::npos) return Fail("no json output found from paddleocr");
  auto result = json::Decode<PaddleOCRResult>(output.substr(start));
  if (!result) return FailWrap("failed to parse paddleocr json", result.error());
  if (result->Code != kCodeTextFound && result->Code != kCodeNoText) {
    return Fail(fmt::format("paddleocr returned error code {}", result->Code));
  }
  std::string raw;
  for (const auto& box : result->Data) {
    // The separator goes between boxes only: boxes "AB" and "CD" give "AB\nCD".
    if (&box != &result->Data.front()) raw += '\n';
    raw += box.Text;
  }
  return raw;
}

}  // namespace

std::optional<std::filesystem::path> PaddleOCRPath() {
  auto executable = platform::ExecutablePath();
  if (!executable) return std::nullopt;
  auto path = executable->parent_path() / "paddleocr" / ("PaddleOCR-json" QUELBO_EXECUTABLE_SUFFIX);
  std::error_code error;
  // The error_code overload reports an unreadable path as absent rather than throwing.
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  return path;
}

Result<std::vector<OCRResult>> ProcessImagesPaddle(const std::vector<capture::RgbaImage>& images,
                                                   const std::filesystem::path& enginePath) {
  // The lambda captures `enginePath` by reference; this is sound because ReadZones returns only
  // after every zone is read.
  return ReadZones(images,
                   [&](const capture::RgbaImage& image) { return processSingleImagePaddle(image, enginePath); });
}

Result<std::string> processSingleImagePaddle(const capture::RgbaImage& image, const std::filesystem::path& enginePath) {
  // `png` lives until this function returns, so the file exists for the whole engine run.
  TRY_ASSIGN(file::TempFile png, WriteZoneImage(image, "quelbo_paddle_"));
  auto done = process::Run(paddleCommand(enginePath, png.path()));
  if (!done)
    return Fail(Error(fmt::format("paddleocr failed: {}, stderr: ", done.error().message()), done.error().kind()));
  // The process ran but did not exit successfully, so its captured standard error is added to the
  // message.
  if (auto exit = done->success(); !exit) {
    return Fail(fmt::format("paddleocr failed: {}, stderr: {}", exit.error().message(), done->standardError));
  }
  return rawTextFrom(done->standardOutput);
}

}  // namespace quelbo::ocr
