#include "backend/ocr/builtin.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "backend/ocr/lines.hpp"
#include "backend/ocr/marks.hpp"
#include "backend/ocr/ppocr.hpp"
#include "backend/ocr/script_reader.hpp"
#include "backend/ocr/shapes.hpp"
#include "backend/ocr/zones.hpp"
#include "common/text.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "protocol/lookalike.hpp"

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
bool readsAsRussian(std::string_view text) {
  int letters = 0, russian = 0;
  for (size_t pos = 0; pos < text.size();) {
    const text::Rune rune = text::DecodeAt(text, pos);
    if (isCyrillic(rune.codepoint) && !isRussian(rune.codepoint)) return false;
    letters += text::IsLetter(rune.codepoint);
    russian += isRussian(rune.codepoint);
    pos += static_cast<size_t>(rune.length);
  }
  return russian * 2 >= letters && russian > 0;
}

// A line of which PP-OCR left this much ink unread is in a script it lacks (kana, Hangul):
// on a Latin or Chinese line it leaves next to none.
constexpr float kUnreadInkFrom = 0.25f;
// PP-OCR reads a Hangul line it covers as Han characters it is unsure of; Chinese names it
// reads far surer than this.
constexpr float kUnsureWideFrom = 0.5f;
// Tesseract's kana and Hangul models are less sure of the lines they read right than its
// other models (measured: 0.77 to 0.92).
constexpr float kWideSureFrom = 0.75f;
// PP-OCR's mean probability over Han characters it reads right.
constexpr float kSureHanFrom = 0.9f;

bool isKana(int32_t c) { return c >= 0x3040 && c <= 0x30FF; }
bool isHan(int32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool isKanaOrHan(int32_t c) { return isKana(c) || isHan(c); }
bool isHangul(int32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}
bool isGreek(int32_t c) { return c >= 0x370 && c <= 0x3FF; }
bool isLatin(int32_t c) { return c < 0x250 && text::IsLetter(c); }

// Whether `text` has a letter of the script `inScript` tells, and at least half of its
// letters are of it.
bool mostlyIn(std::string_view text, bool (*inScript)(int32_t)) {
  int letters = 0, in = 0;
  for (size_t pos = 0; pos < text.size();) {
    const text::Rune rune = text::DecodeAt(text, pos);
    letters += text::IsLetter(rune.codepoint);
    in += inScript(rune.codepoint);
    pos += static_cast<size_t>(rune.length);
  }
  return in > 0 && in * 2 >= letters;
}

bool hasAny(std::string_view text, bool (*inScript)(int32_t)) {
  for (size_t pos = 0; pos < text.size();) {
    const text::Rune rune = text::DecodeAt(text, pos);
    if (inScript(rune.codepoint)) return true;
    pos += static_cast<size_t>(rune.length);
  }
  return false;
}

bool isWide(int32_t c) { return isKanaOrHan(c) || isHangul(c); }

// Tesseract writes a space between every two characters of a line in kana, Han or Hangul;
// a nickname has none there.
std::string withoutSpacesBetweenWide(std::string_view text) {
  std::vector<text::Rune> runes;
  for (size_t pos = 0; pos < text.size(); pos += static_cast<size_t>(runes.back().length)) {
    runes.push_back(text::DecodeAt(text, pos));
  }
  std::string joined;
  size_t pos = 0;
  for (size_t i = 0; i < runes.size(); pos += static_cast<size_t>(runes[i++].length)) {
    const bool between = runes[i].codepoint == ' ' && i > 0 && i + 1 < runes.size() && isWide(runes[i - 1].codepoint) &&
                         isWide(runes[i + 1].codepoint);
    if (!between) joined.append(text.substr(pos, static_cast<size_t>(runes[i].length)));
  }
  return joined;
}

// Tesseract takes a low bar for the gap between two words. Where PP-OCR's reading of the
// line has no space and as many underscores as `theirs` has spaces and underscores
// together, the spaces of `theirs` are those underscores.
std::string withUnderscoresOf(std::string_view ours, std::string theirs) {
  const auto count = [](std::string_view text, char c) { return std::count(text.begin(), text.end(), c); };
  if (count(ours, ' ') == 0 && count(ours, '_') == count(theirs, ' ') + count(theirs, '_')) {
    std::replace(theirs.begin(), theirs.end(), ' ', '_');
  }
  return theirs;
}

std::vector<std::string> charactersOf(std::string_view text) {
  std::vector<std::string> characters;
  for (size_t pos = 0; pos < text.size();) {
    const auto length = static_cast<size_t>(text::DecodeAt(text, pos).length);
    characters.emplace_back(text.substr(pos, length));
    pos += length;
  }
  return characters;
}

// PP-OCR reads the Han characters of a name that goes on in kana ("忍者ハットリ" as "忍者"),
// surer of them than Tesseract's Japanese model, which reads the kana. `ours` followed by
// the kana that end `theirs` after the last character of `ours`; nothing when `theirs`
// has no such kana.
std::optional<std::string> withKanaOf(std::string_view ours, std::string_view theirs) {
  const auto last = charactersOf(ours);
  if (last.empty()) return std::nullopt;
  const size_t after = theirs.rfind(last.back());
  if (after == std::string_view::npos) return std::nullopt;
  const auto tail = charactersOf(theirs.substr(after + last.back().size()));
  auto kana = tail.end();
  while (kana != tail.begin() && isKana(text::DecodeAt(*std::prev(kana), 0).codepoint)) --kana;
  if (kana == tail.end()) return std::nullopt;
  std::string mixed(ours);
  for (auto each = kana; each != tail.end(); ++each) mixed += *each;
  return mixed;
}

// `plain` with the accents of `accented` where the two read the same characters up to
// accents and look-alikes (PP-OCR's choice among look-alikes is the better one); nothing
// where they read different names.
std::optional<std::string> withAccentsOf(std::string_view plain, std::string_view accented) {
  const auto ours = charactersOf(plain), theirs = charactersOf(accented);
  if (ours.size() != theirs.size()) return std::nullopt;
  std::string merged;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (protocol::LookalikeKey(ours[i]) != protocol::LookalikeKey(theirs[i])) return std::nullopt;
    merged += text::WithoutMarks(theirs[i]) != theirs[i] ? theirs[i] : ours[i];
  }
  return merged;
}

// A script model loaded on its first use: few lines need it, and each costs memory.
class LazyReader {
 public:
  // `accepts` tells whether a reading is in the reader's script.
  LazyReader(std::filesystem::path tessdata, std::string script, bool (*accepts)(std::string_view),
             float sureFrom = kTesseractSureFrom)
      : m_tessdata(std::move(tessdata)), m_script(std::move(script)), m_accepts(accepts), m_sureFrom(sureFrom) {}

  // Tesseract's reading of `line` when its confidence reaches the reader's bar and it is in
  // the reader's script, with the underscores PP-OCR read in it (`ours`). A model that
  // cannot load is logged once and reads nothing.
  std::optional<LineRead> read(const capture::GreyImage& line, const LineRead& ours) const {
    std::call_once(m_loaded, [&] {
      auto reader = LoadScriptReader(m_tessdata, m_script);
      if (reader) {
        m_reader = std::move(*reader);
      } else {
        Log("OCR: the {} reader is not available: {}", m_script, reader.error().message());
      }
    });
    if (!m_reader) return std::nullopt;
    auto other = m_reader(line);
    if (!other || other->confidence < m_sureFrom || !m_accepts(other->text)) return std::nullopt;
    other->text = withUnderscoresOf(ours.text, withoutSpacesBetweenWide(other->text));
    return *other;
  }

 private:
  std::filesystem::path m_tessdata;
  std::string m_script;
  bool (*m_accepts)(std::string_view);
  float m_sureFrom;
  mutable std::once_flag m_loaded;
  mutable LineReader m_reader;  // set once, under m_loaded
};

}  // namespace

struct BuiltinEngine::Parts {
  std::unique_ptr<LineRecognizer> recognizer;
  std::optional<LazyReader> cyrillic;
  // For lines with ink PP-OCR left unread; the surest reading wins.
  std::optional<LazyReader> japanese, hangul;
  std::optional<LazyReader> greek;
  // For lines with marks PP-OCR's reading does not account for: accents it dropped.
  std::optional<LazyReader> latin;

  // `nickname`: the line is a player's name (the character's is one of the game's names).
  Result<std::string> readLine(const capture::GreyImage& line, bool nickname) const {
    TRY_ASSIGN(LineRead read, recognizer->Read(line));
    if (read.unreadInk >= kUnreadInkFrom || (read.confidence < kUnsureWideFrom && hasAny(read.text, isWide))) {
      const auto kana = japanese->read(line, read);
      if (kana && read.confidence >= kSureHanFrom && mostlyIn(read.text, isHan)) {
        if (auto mixed = withKanaOf(read.text, kana->text)) return *mixed;
      }
      std::optional<LineRead> surest;
      for (auto other : {kana, hangul->read(line, read)}) {
        if (other && other->confidence >= kWideSureFrom && (!surest || other->confidence > surest->confidence)) {
          surest = std::move(other);
        }
      }
      if (surest) return surest->text;
    }
    // PP-OCR knows a few Greek letters and writes them, among Latin look-alikes, for a Greek line.
    if (hasAny(read.text, isGreek)) {
      if (auto other = greek->read(line, read)) return other->text;
    }
    if (cyrillicSuspect(read)) {
      if (auto other = cyrillic->read(line, read)) return other->text;
    }
    // A Latin nickname: look-alikes and stroked letters settled by their ink, then
    // Tesseract's accents taken where its reading is PP-OCR's but for them (after the
    // Cyrillic check: Tesseract's Latin model reads a Cyrillic line as PP-OCR does).
    if (nickname) read.text = WithShapesOfInk(line, read.text, read.middles);
    if (nickname && mostlyIn(read.text, isLatin) &&
        (CountStackedMarks(line) > MarksOf(read.text) || InkBeyondLetters(line, read.text, read.middles))) {
      if (auto accented = latin->read(line, read)) {
        if (auto merged = withAccentsOf(read.text, accented->text)) return *merged;
      }
    }
    return read.text;
  }
};

BuiltinEngine::BuiltinEngine(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}
BuiltinEngine::~BuiltinEngine() = default;

Result<std::shared_ptr<const BuiltinEngine>> BuiltinEngine::Load(const std::filesystem::path& ocrFolder,
                                                                 const std::filesystem::path& tessdata) {
  auto parts = std::make_unique<Parts>();
  TRY_ASSIGN(parts->recognizer, LineRecognizer::Load(ocrFolder));
  parts->cyrillic.emplace(tessdata, "Cyrillic", readsAsRussian);
  // Any confidence: readLine weighs it (kana after Han PP-OCR read are taken at any).
  parts->japanese.emplace(
      tessdata, "Japanese", [](std::string_view text) { return mostlyIn(text, isKanaOrHan); }, 0.0f);
  parts->hangul.emplace(
      tessdata, "Hangul", [](std::string_view text) { return mostlyIn(text, isHangul); }, 0.0f);
  parts->greek.emplace(tessdata, "Greek", [](std::string_view text) { return mostlyIn(text, isGreek); });
  // Any confidence: only its accents are taken, where its letters agree with PP-OCR's.
  parts->latin.emplace(
      tessdata, "Latin", [](std::string_view text) { return mostlyIn(text, isLatin); }, 0.0f);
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
  TRY_ASSIGN(std::string last, m_parts->readLine(CutLine(grey, lines.back(), kLineMargin), true));
  // One line is the nickname with no character above it, as cleanText reads it.
  if (lines.size() == 1) return cleanText(last);
  // Only the first and the last line make the zone's character and nickname.
  TRY_ASSIGN(std::string first, m_parts->readLine(CutLine(grey, lines.front(), kLineMargin), false));
  return CleanLines(first, last);
}

Result<std::vector<OCRResult>> ProcessImagesBuiltin(const std::vector<capture::RgbaImage>& images,
                                                    const BuiltinEngine& engine) {
  return ReadZoneResults(images, [&](const capture::RgbaImage& image) { return engine.ReadZone(image); });
}

}  // namespace quelbo::ocr
