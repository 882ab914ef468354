// Reading one line of text with the PP-OCRv4 recognition model (a CTC recogniser over a
// dictionary of Chinese characters, Latin letters, digits and punctuation) in process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/capture/image.hpp"
#include "backend/ocr/onnx.hpp"
#include "common/error.hpp"

namespace quelbo::ocr {

// What a recogniser read on one line, and how sure it was: the mean probability of the
// characters it chose and the lowest of them, 0 to 1 (0 for an empty read). PP-OCR also
// tells how much of the line's ink it left unread: the share of the columns with ink that
// no character it wrote lies near (glyphs it has no class for, such as kana or Hangul),
// and where it read each character: the column of its middle, about.
struct LineRead {
  std::string text;
  float confidence = 0;
  float weakest = 0;
  float unreadInk = 0;
  std::vector<float> middles;  // one per character of `text`, in the line's columns
};

class LineRecognizer {
 public:
  // The model from `folder`: ONNX Runtime ("libonnxruntime.so.1", "onnxruntime.dll" on
  // Windows), "recognition.onnx" and
  // "dictionary.txt" (one character a line). Takes about a second and ~55 MB. Errors: those
  // of OnnxModel::Load, "cannot read the dictionary %s: %s".
  static Result<std::unique_ptr<LineRecognizer>> Load(const std::filesystem::path& folder);

  // The text of `line`, a picture cut to one line of dark text on a light ground. An empty
  // picture reads as empty text. Any thread, concurrently. Error: "ONNX model run failed: %s".
  Result<LineRead> Read(const capture::GreyImage& line) const;

 private:
  LineRecognizer(std::unique_ptr<OnnxModel> model, std::vector<std::string> dictionary);
  std::unique_ptr<OnnxModel> m_model;
  std::vector<std::string> m_dictionary;  // class k + 1 is entry k; the last class is a space
};

// Height in pixels the model reads lines at.
inline constexpr int kRecognitionHeight = 48;

}  // namespace quelbo::ocr
