/*
 * Checks the lobby and result templates: their sizes, pixel levels and per-scale positions, and
 * how TemplatePlace and SearchArea scale a template's place to a view size. It also checks that a
 * missing template fails without the failure being cached, that a file beside the executable is
 * used but must decode, and that concurrent first requests share one decoded entry.
 */
#include "backend/capture/template.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/paths.hpp"

namespace quelbo::capture {
namespace {

const int kScales[] = {70, 75, 80, 85, 90, 95, 100};

// Each of the seven scales has its own 25 x 40 lobby picture and position. The 40 x 30 result
// template sits 95 pixels lower and uses one picture for every scale.
TEST(Templates, LobbyTemplatesAreLightGreyLettersOnNearBlackAtTheirPositions) {
  struct Want {
    int scale, x, y;
  };
  const Want positions[] = {{70, 2360, 1295}, {75, 2345, 1285}, {80, 2330, 1275}, {85, 2315, 1265},
                            {90, 2300, 1255}, {95, 2290, 1245}, {100, 2275, 1235}};
  std::vector<std::vector<std::uint8_t>> seen;
  for (const Want& want : positions) {
    SCOPED_TRACE(want.scale);
    auto lobby = GetTemplate(want.scale);
    ASSERT_TRUE(lobby) << lobby.error().message();
    const TemplateData& t = **lobby;
    EXPECT_EQ(t.Width, 25);
    EXPECT_EQ(t.Height, 40);
    EXPECT_EQ(t.Pixels.size(), 1000u);
    EXPECT_EQ(t.OffsetX, want.x);
    EXPECT_EQ(t.OffsetY, want.y);
    EXPECT_LE(*std::min_element(t.Pixels.begin(), t.Pixels.end()), 20);
    EXPECT_NEAR(*std::max_element(t.Pixels.begin(), t.Pixels.end()), 150, 10);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), t.Pixels), 0) << "seven different pictures";
    seen.push_back(t.Pixels);

    auto result = GetTemplateResult(want.scale);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ((*result)->Width, 40);
    EXPECT_EQ((*result)->Height, 30);
    EXPECT_EQ((*result)->OffsetX, want.x);
    EXPECT_EQ((*result)->OffsetY, want.y + 95);
    EXPECT_EQ((*result)->Pixels, (*GetTemplateResult(100))->Pixels) << "one picture for all scales";
  }
}

TEST(Templates, PlacesAndSearchAreasFollowTheViewsSize) {
  struct Case {
    bool result;
    int width, height;  // the game's view
    Bounds place, area;
  };
  // At 2560 x 1440 the place is the offset plus the template size, and the search area adds 40
  // pixels on each side. Other views scale x by width / 2560 and y by height / 1440, truncating
  // positions and rounding sizes. At 8 x 8 the place starts at x 7 and y 6 (from 7.1 and 6.86),
  // and the margin falls below a pixel and adds nothing.
  const Case cases[] = {
      {false, 2560, 1440, {2275, 1235, 2300, 1275}, {2235, 1195, 2340, 1315}},  // 105 x 120
      {true, 2560, 1440, {2275, 1330, 2315, 1360}, {2235, 1290, 2355, 1400}},   // 120 x 110
      // 2275 x 0.75 = 1706.25 and 1235 x 0.75 = 926.25 truncated; 18.75 and 30 rounded.
      {false, 1920, 1080, {1706, 926, 1725, 956}, {1676, 896, 1755, 986}},
      // 3412.5 and 1852.5 truncated, 37.5 rounded up, margins of 60.
      {false, 3840, 2160, {3412, 1852, 3450, 1912}, {3352, 1792, 3510, 1972}},
      {false, 8, 8, {7, 6, 8, 7}, {7, 6, 8, 7}},  // never less than a pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << " " << c.width << "x" << c.height);
    auto pattern = c.result ? GetTemplateResult(100) : GetTemplate(100);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(TemplatePlace(**pattern, c.width, c.height), c.place);
    EXPECT_EQ(SearchArea(**pattern, c.width, c.height), c.area);
  }
}

// A file beside the test executable, removed again at the end of the test.
class FileBesideExecutable {
 public:
  FileBesideExecutable(const std::string& name, const std::string& bytes)
      : m_path(platform::ExecutablePath()->parent_path() / name) {
    std::filesystem::create_directories(m_path.parent_path());
    std::ofstream(m_path, std::ios::binary) << bytes;
  }
  // Removes the whole folder the file was written in, such as templates, not only the file itself.
  ~FileBesideExecutable() { std::filesystem::remove_all(m_path.parent_path()); }

 private:
  std::filesystem::path m_path;
};

std::string sourceTemplate(const char* name) {
  std::ifstream file(std::filesystem::path(QUELBO_SOURCE_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(Templates, UnknownScaleFailsAndIsNotCached) {
  auto lobby = GetTemplate(72);
  ASSERT_FALSE(lobby);
  // The message names the relative file path that was tried, and the error kind is notFound.
  EXPECT_EQ(lobby.error().message(), "failed to read template for scale 72: no template file templates/72.png");
  EXPECT_TRUE(lobby.error().is(ErrorKind::notFound));
  auto result = GetTemplateResult(72);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "failed to read result template for scale 72: no template file templates_result/72.png");

  // The failure was not kept: once a file appears beside the executable it is read.
  FileBesideExecutable file("templates/72.png", sourceTemplate("templates/85.png"));
  auto later = GetTemplate(72);
  ASSERT_TRUE(later) << later.error().message();
  EXPECT_EQ((*later)->Pixels, (*GetTemplate(85))->Pixels);
  EXPECT_EQ((*later)->OffsetX, 2275) << "a scale without a position of its own takes 100's";
}

TEST(Templates, FileBesideTheExecutableMustDecode) {
  {
    FileBesideExecutable file("templates_result/73.png", "not a png");
    auto result = GetTemplateResult(73);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("failed to decode result template: cannot decode PNG: "))
        << result.error().message();
  }
  // Once the scope has deleted the bad file, scale 73 fails with a read error again, so the decode
  // failure was not cached either.
  auto result = GetTemplateResult(73);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("failed to read result template for scale 73"));
}

TEST(Templates, ConcurrentFirstUsesDecodeOnce) {
  std::vector<std::shared_ptr<const TemplateData>> got(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Eight threads ask for scale 90 at once. The jthreads join when the inner block ends,
      // before the pointers are compared.
      threads.emplace_back([&got, i] { got[i] = *GetTemplate(90); });
    }
  }
  for (const auto& data : got) EXPECT_EQ(data, got.front()) << "every thread got the one cached entry";
}

}  // namespace
}  // namespace quelbo::capture
