// The stand-in OCR engine under Wine, run by the real Tesseract runner: each prepared zone
// gets the text of the slot picture it was cut from; a blank zone and an unknown one get
// nothing; a wrong start is refused.
#include <gtest/gtest.h>

#include <windows.h>

#include "backend/capture/png.hpp"
#include "backend/capture/prepare.hpp"
#include "backend/ocr/tesseract.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace quelbo {
namespace {

using namespace std::chrono_literals;

// A light-on-dark slot picture whose marks stand where `marks` has an 'x', one column of
// the pattern a tenth of the width: a stand-in for a slot's lines of text.
capture::RgbaImage slot(std::string_view marks) {
  capture::RgbaImage image(140, 80);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool mark = marks[std::size_t(x * 10 / image.width)] == 'x' && (y / 10) % 2 == 1;
      std::uint8_t* p = image.at(x, y);
      p[0] = p[1] = p[2] = mark ? 230 : 12;
    }
  }
  return image;
}

class StandinTesseract : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"QUELBO_STANDIN_OCR_ANSWERS", m_answers.path().wstring().c_str()); }
  void TearDown() override { SetEnvironmentVariableW(L"QUELBO_STANDIN_OCR_ANSWERS", nullptr); }

  void answer(int number, const capture::RgbaImage& picture, std::string_view text) {
    const auto name = m_answers / ("slot" + std::to_string(number));
    ASSERT_TRUE(capture::WritePNGFile(name.string() + ".png", picture));
    ASSERT_TRUE(file::WriteAtomically(name.string() + ".txt", text));
  }

  testing::TempDir m_answers;
};

TEST_F(StandinTesseract, AnswersEachZoneWithItsSlotsText) {
  answer(1, slot("x.x.x.x.x."), "NURSE\n\nAlpha_1\n");
  answer(2, slot("xxxx....xx"), "\n\nBravo\n");
  answer(3, slot("..xxxxxx.."), "MEG THOMAS\n\nCharlie\n");
  // Zones as the capture prepares them: enlarged, grey, contrast raised and inverted.
  const std::vector<capture::RgbaImage> zones{
      capture::preprocessImage(slot("..xxxxxx.."), 40, 0), capture::preprocessImage(slot("x.x.x.x.x."), 40, 0),
      capture::preprocessImage(slot(".........."), 40, 0), capture::preprocessImage(slot("xxxx....xx"), 40, 0)};
  auto read = ocr::ProcessImages(zones, QUELBO_STANDIN_TESSERACT);
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_EQ(read->size(), 4u);
  EXPECT_EQ((*read)[0].Character, "MEG THOMAS");
  EXPECT_EQ((*read)[0].Nickname, "Charlie");
  EXPECT_EQ((*read)[1].Character, "NURSE");
  EXPECT_EQ((*read)[1].Nickname, "Alpha_1");
  EXPECT_EQ((*read)[2].Nickname, "");
  EXPECT_EQ((*read)[3].Nickname, "Bravo");
}

TEST_F(StandinTesseract, RefusesAWrongStart) {
  const auto image = m_answers / "quelbo_ocr_1.png";
  ASSERT_TRUE(capture::WritePNGFile(image, slot("x.........")));
  const std::vector<std::string> right{image.string(), "stdout", "-l", "script/Latin", "--psm", "11"};
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string reason;
  };
  const std::vector<Case> cases{
      {{image.string(), "stdout"}, {{"OMP_THREAD_LIMIT", "1"}}, "want 6 arguments"},
      {{image.string(), "stdout", "-l", "eng", "--psm", "11"}, {{"OMP_THREAD_LIMIT", "1"}}, "arguments: "},
      {right, {{"OMP_THREAD_LIMIT", "4"}}, "OMP_THREAD_LIMIT"},
      {right, {{"OMP_THREAD_LIMIT", "1"}, {"QUELBO_STANDIN_OCR_ANSWERS", ""}}, "names no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    auto done = process::Run(
        {.program = QUELBO_STANDIN_TESSERACT, .arguments = c.arguments, .environment = c.environment, .timeout = 30s});
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(done->exitCode, 97);
    EXPECT_NE(done->standardOutput.find(c.reason), std::string::npos) << done->standardOutput;
  }
}

}  // namespace
}  // namespace quelbo
