// Runs with no display and no session bus; the default browser is tests/fixtures/fake-browser.
#include "platform/open_url.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_browser.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::platform {
namespace {

using namespace std::chrono_literals;

TEST(OpenURL, OnlyHttpAndHttpsAddressesGoToTheBrowser) {
  struct Case {
    std::string_view address;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.org/page", true}, {"HTTP://example.org", true},   {"https://", false},
      {"file:///etc/passwd", false},      {"javascript:alert(1)", false}, {"quelbo://app/index.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Status checked = CheckBrowserAddress(c.address);
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!checked) {
      EXPECT_EQ(checked.error().message(), "only http and https addresses can be opened");
    }
  }
}

TEST(OpenURL, StartsTheDefaultBrowserWithTheAddress) {
  testing::TempDir dir;
  // The fake browser is registered under dir/xdg as the default browser and writes each address it
  // receives to browser.log.
  testing::InstallFakeBrowser(dir / "xdg", dir / "browser.log");

  // This address is refused before any browser is started.
  Status refused = OpenURL("file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "only http and https addresses can be opened");
  Status opened = OpenURL("https://example.org/quelbo?from=test");
  ASSERT_TRUE(opened) << opened.error().message();

  // The browser runs on its own; only the accepted address reaches it.
  const std::string want = "https://example.org/quelbo?from=test\n";
  // The log is polled every 20 ms until it holds exactly the wanted line or 10 s pass. Exact
  // equality also shows that the refused address never arrived.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       testing::FakeBrowserLog(dir / "browser.log") != want && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(testing::FakeBrowserLog(dir / "browser.log"), want);
}

}  // namespace
}  // namespace quelbo::platform
