#include "backend/ocr/builtin.hpp"

#include "backend/ocr/cyrillic.hpp"
#include "backend/ocr/lines.hpp"
#include "backend/ocr/ppocr.hpp"
#include "backend/ocr/zones.hpp"
#include "common/text.hpp"
#include "platform/paths.hpp"

namespace quelbo::ocr {
namespace {

// Light ground kept around a line's ink, as a fraction of its height.
constexpr double kLineMargin = 0.15;

// PP-OCR's dictionary has no Cyrillic: it reads a Cyrillic line as Latin look-alikes, and
// Tesseract's Cyrillic model reads a Latin line as Cyrillic look-alikes, both often with
// high confidence. A line goes to Tesseract only when PP-OCR's reading looks like such a
// stand-in (see cyrillicSuspect), and Tesseract's reading is taken only when it is sure of
// it and it is in Russian letters. Measured with bench/ocr on 1,920 lines: 1 Latin line
// in 20 goes to Tesseract, about 1 in 1,000 comes back in Cyrillic.
constexpr float kSureCharacterBelow = 0.7f;  // PP-OCR's weakest character probability
constexpr float kTesseractSureFrom = 0.8f;   // Tesseract's mean word confidence

bool isRussian(int32_t c) { return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451; }
bool isCyrillic(int32_t c) { return c >= 0x400 && c <= 0x4FF; }
bool isLowerLatin(int32_t c) { return c >= 'a' && c <= 'z'; }
bool isUpperLatin(int32_t c) { return c >= 'A' && c <= 'Z'; }

// Latin letters whose shapes no Cyrillic letter has: PP-OCR never writes them for one.
bool neverCyrillicShaped(int32_t c) {
  static constexpr std::string_view kLetters = "dfgijlqsvzDFGIJLQRSVWZ";
  return c > 0 && c < 0x80 && kLetters.find(char(c)) != std::string_view::npos;
}

// PP-OCR's reading may stand for a Cyrillic line: it has none of the Latin letters no
// Cyrillic letter looks like, and it is unsure of a character, or it used one of the few
// Cyrillic letters it knows, or a capital follows a small letter ("TeHb" for "Тень":
// Cyrillic small letters are drawn like Latin small capitals), or a "3" touches a letter
// ("3Bepb" for "Зверь").
bool cyrillicSuspect(const LineRead& read) {
  bool suspect = read.weakest < kSureCharacterBelow;
  int32_t previous = 0;
  for (size_t pos = 0; pos < read.text.size();) {
    const text::Rune rune = text::DecodeAt(read.text, pos);
    const int32_t c = rune.codepoint;
    if (neverCyrillicShaped(c)) return false;
    suspect = suspect || isCyrillic(c) || (isLowerLatin(previous) && isUpperLatin(c)) ||
              (previous == '3' && text::IsLetter(c)) || (c == '3' && text::IsLetter(previous));
    previous = c;
    pos += static_cast<size_t>(rune.length);
  }
  return suspect;
}

// Tesseract's reading is Russian: its letters are Russian ones, at least half of them
// Cyrillic (its model writes Latin look-alikes with Ukrainian and Serbian letters such
// as "і", "ѕ" and "ј", which make it a Latin line).
bool readsAsRussian(const LineRead& read) {
  int letters = 0, russian = 0;
  for (size_t pos = 0; pos < read.text.size();) {
    const text::Rune rune = text::DecodeAt(read.text, pos);
    if (isCyrillic(rune.codepoint) && !isRussian(rune.codepoint)) return false;
    letters += text::IsLetter(rune.codepoint);
    russian += isRussian(rune.codepoint);
    pos += static_cast<size_t>(rune.length);
  }
  return russian * 2 >= letters && russian > 0;
}

}  // namespace

struct BuiltinEngine::Parts {
  std::unique_ptr<LineRecognizer> recognizer;
  LineReader cyrillic;  // empty where the build has none

  Result<std::string> readLine(const capture::GreyImage& line) const {
    TRY_ASSIGN(LineRead read, recognizer->Read(line));
    if (!cyrillic || !cyrillicSuspect(read)) return read.text;
    TRY_ASSIGN(LineRead other, cyrillic(line));
    return other.confidence >= kTesseractSureFrom && readsAsRussian(other) ? other.text : read.text;
  }
};

BuiltinEngine::BuiltinEngine(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}
BuiltinEngine::~BuiltinEngine() = default;

Result<std::shared_ptr<const BuiltinEngine>> BuiltinEngine::Load(const std::filesystem::path& ocrFolder,
                                                                 const std::filesystem::path& tessdata) {
  auto parts = std::make_unique<Parts>();
  TRY_ASSIGN(parts->recognizer, LineRecognizer::Load(ocrFolder));
  TRY_ASSIGN(parts->cyrillic, LoadCyrillicReader(tessdata));
  return std::shared_ptr<const BuiltinEngine>(new BuiltinEngine(std::move(parts)));
}

Result<std::shared_ptr<const BuiltinEngine>> BuiltinEngine::Shared() {
  // Loaded by the static's initialiser, so it is destroyed before Tesseract's own globals
  // that the load creates (statics go in the reverse order of their construction).
  static const Result<std::shared_ptr<const BuiltinEngine>> engine = [] {
    auto executable = platform::ExecutablePath();
    if (!executable) return Result<std::shared_ptr<const BuiltinEngine>>(Fail(executable.error()));
    return Load(executable->parent_path() / "ocr", executable->parent_path() / "tessdata");
  }();
  return engine;
}

Result<OCRResult> BuiltinEngine::ReadZone(const capture::RgbaImage& prepared) const {
  const capture::GreyImage grey = capture::ToGrey(prepared);
  const std::vector<LineBox> lines = FindTextLines(grey);
  if (lines.empty()) return cleanText("");
  TRY_ASSIGN(std::string last, m_parts->readLine(CutLine(grey, lines.back(), kLineMargin)));
  // One line is the nickname with no character above it, as cleanText reads it.
  if (lines.size() == 1) return cleanText(last);
  // Only the first and the last line make the zone's character and nickname.
  TRY_ASSIGN(std::string first, m_parts->readLine(CutLine(grey, lines.front(), kLineMargin)));
  return CleanLines(first, last);
}

Result<std::vector<OCRResult>> ProcessImagesBuiltin(const std::vector<capture::RgbaImage>& images,
                                                    const BuiltinEngine& engine) {
  return ReadZoneResults(images, [&](const capture::RgbaImage& image) { return engine.ReadZone(image); });
}

}  // namespace quelbo::ocr
