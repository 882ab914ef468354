#include "backend/ocr/ppocr.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "backend/ocr/lines.hpp"
#include "platform/file.hpp"

namespace quelbo::ocr {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The line scaled to the model's height as the model's input: 1 x 3 x height x width, each
// level mapped from 0..255 to -1..1.
Tensor inputFor(const capture::GreyImage& line) {
  const int width = std::max(kRecognitionHeight / 2, line.width * kRecognitionHeight / line.height);
  const capture::GreyImage scaled = capture::Resize(line, width, kRecognitionHeight);
  Tensor input{{1, 3, kRecognitionHeight, width}, {}};
  input.values.resize(scaled.pixels.size() * 3);
  for (int channel = 0; channel < 3; ++channel) {
    std::transform(scaled.pixels.begin(), scaled.pixels.end(), input.values.begin() + channel * scaled.pixels.size(),
                   [](std::uint8_t level) { return level / 127.5f - 1.0f; });
  }
  return input;
}

// Whether a column of the line has ink in its bottom quarter and none above: a bar on the
// line's bottom, as an underscore is, and no letter's stem. A thin underscore drawn small is
// only grey once prepared, so any level darker than the ground's counts here.
bool barAtBottom(const capture::GreyImage& line, int x) {
  constexpr int kFaintInk = 224;
  const int bottom = line.height * 3 / 4;
  bool low = false;
  for (int y = 0; y < line.height; ++y) {
    if (line.at(x, y) >= kFaintInk) continue;
    if (y < bottom) return false;
    low = true;
  }
  return low;
}

// The column ranges [first, last) of the underscores of the line: runs of bar columns
// (barAtBottom) at least a quarter of the line's height wide. The foot of a diagonal stroke
// ("R", "A") and a dot are narrower.
std::vector<std::pair<int, int>> underscoresOf(const capture::GreyImage& line) {
  std::vector<std::pair<int, int>> underscores;
  for (int x = 0; x < line.width;) {
    const int first = x;
    while (x < line.width && barAtBottom(line, x)) ++x;
    if ((x - first) * 4 >= line.height) underscores.emplace_back(first, x);
    x = std::max(x, first + 1);
  }
  return underscores;
}

// The share of the line's ink columns farther than half a line's height from every output
// step at which a character was written (`written`, ascending, of `steps`). A glyph is about
// as wide as the line is high at most, so each character it reads lies within that reach.
float unreadInkShare(const capture::GreyImage& line, const std::vector<std::int64_t>& written, std::int64_t steps) {
  constexpr int kInk = 160;
  const double reach = line.height / 2.0;
  int inkColumns = 0, unread = 0;
  for (int x = 0; x < line.width; ++x) {
    bool ink = false;
    for (int y = 0; y < line.height && !ink; ++y) ink = line.at(x, y) < kInk;
    if (!ink) continue;
    ++inkColumns;
    // The output step's centre in the line's columns.
    const auto near = std::find_if(written.begin(), written.end(), [&](std::int64_t step) {
      return std::abs((double(step) + 0.5) * line.width / double(steps) - x) <= reach;
    });
    unread += near == written.end();
  }
  return inkColumns ? float(unread) / float(inkColumns) : 0;
}

}  // namespace

LineRecognizer::LineRecognizer(std::unique_ptr<OnnxModel> model, std::vector<std::string> dictionary)
    : m_model(std::move(model)), m_dictionary(std::move(dictionary)) {}

Result<std::unique_ptr<LineRecognizer>> LineRecognizer::Load(const std::filesystem::path& folder) {
  const auto dictionaryFile = folder / "dictionary.txt";
  auto text = file::Read(dictionaryFile);
  if (!text) return FailWrap(fmt::format("cannot read the dictionary {}", dictionaryFile.string()), text.error());
  std::vector<std::string> dictionary = splitLines(*text);
  dictionary.push_back(" ");
  // One thread a run: a scan reads its lines on several threads at once.
  TRY_ASSIGN(auto model, OnnxModel::Load(folder / QUELBO_ONNX_RUNTIME_FILE, folder / "recognition.onnx", 1));
  return std::unique_ptr<LineRecognizer>(new LineRecognizer(std::move(model), std::move(dictionary)));
}

Result<LineRead> LineRecognizer::Read(const capture::GreyImage& line) const {
  if (line.width <= 0 || line.height <= 0) return LineRead{};
  TRY_ASSIGN(const Tensor output, m_model->Run(inputFor(line)));
  // Greedy CTC: the likeliest class at every step; repeats merge, class 0 is "no character".
  const auto steps = output.shape.size() == 3 ? output.shape[1] : 0;
  const auto classes = output.shape.size() == 3 ? output.shape[2] : 0;
  const auto underscores = underscoresOf(line);
  // The underscore under output step `t`, as an index into `underscores`; none: -1. Under
  // the step means a quarter of the line's height of it near the step's columns, or with
  // `touching`, any of it.
  const auto underscoreAt = [&](std::int64_t t, bool touching) {
    const int stepWidth = int(line.width / steps) + 1;
    const int first = int(t * line.width / steps) - stepWidth, last = int((t + 1) * line.width / steps) + stepWidth;
    for (size_t i = 0; i < underscores.size(); ++i) {
      const int overlap = std::min(last, underscores[i].second) - std::max(first, underscores[i].first);
      if (touching ? overlap > 0 : overlap * 4 >= line.height) return int(i);
    }
    return -1;
  };
  LineRead read;
  float sum = 0, weakest = 1;
  int count = 0;
  std::vector<std::int64_t> written;
  std::int64_t previous = 0;
  int lastUnderscore = -1;  // the underscore the last character written stands for
  for (std::int64_t t = 0; t < steps; ++t) {
    const float* row = output.values.data() + t * classes;
    const auto best = std::max_element(row, row + classes) - row;
    const bool fresh = best != 0 && best != previous && std::size_t(best) <= m_dictionary.size();
    previous = best;
    if (!fresh) continue;
    const std::string& character = m_dictionary[std::size_t(best) - 1];
    // The model writes an underscore between words as a space, and one at a name's end at
    // times as "_.": each underscore is one "_".
    const bool bar = character == "_" || character == " " || character == "\u3000";
    if ((bar || character == ".") && lastUnderscore >= 0 && underscoreAt(t, true) == lastUnderscore) continue;
    lastUnderscore = bar ? underscoreAt(t, false) : -1;
    read.text += lastUnderscore >= 0 ? "_" : character;
    read.middles.push_back(float((double(t) + 0.5) * line.width / double(steps)));
    sum += row[best];
    weakest = std::min(weakest, row[best]);
    ++count;
    written.push_back(t);
  }
  read.confidence = count ? sum / float(count) : 0;
  read.weakest = count ? weakest : 0;
  read.unreadInk = unreadInkShare(line, written, steps);
  return read;
}

}  // namespace quelbo::ocr
