/*
 * Checks that ProgramWindowOptions turns saved settings into window options. The title and
 * background are fixed, the maximised flag is copied, and the size comes from the saved width and
 * height with a fallback for each side.
 */
#include "shell/program.hpp"

#include <gtest/gtest.h>

namespace quelbo::shell {
namespace {

TEST(ProgramWindowOptions, SizeAndStartStateComeFromTheSavedSettings) {
  struct Case {
    std::string name;
    int64_t width, height;
    bool maximised;
    app::Size wantSize;
  };
  // Each zero side falls back on its own, so 1000 by 0 gives 1000 by 900. Being maximised does not
  // replace the default size.
  const Case cases[] = {
      {"nothing saved", 0, 0, false, {1280, 900}},
      {"saved size", 1000, 700, false, {1000, 700}},
      {"maximised without a size", 0, 0, true, {1280, 900}},
      {"one side missing", 1000, 0, false, {1000, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from the defaults means only the window fields differ between rows.
    config::Config saved = config::DefaultConfig();
    saved.WindowWidth = c.width;
    saved.WindowHeight = c.height;
    saved.WindowMaximised = c.maximised;
    WindowOptions options = ProgramWindowOptions(saved);
    EXPECT_EQ(options.title, "QUELBO");
    EXPECT_EQ(options.size, c.wantSize);
    EXPECT_EQ(options.maximised, c.maximised);
    EXPECT_EQ(options.background.red, 15);
    EXPECT_EQ(options.background.green, 23);
    EXPECT_EQ(options.background.blue, 42);
    EXPECT_EQ(options.background.alpha, 1);
  }
}

}  // namespace
}  // namespace quelbo::shell
