// Opening addresses through ShellExecuteW. The test makes quelbo_test_child the handler of
// https addresses (HKEY_CLASSES_ROOT\https, which is what Wine reads), which records what
// it gets; the prefix's own handler comes back afterwards.
#include "platform/open_url.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace quelbo::platform {
namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kHandlerKey = L"https\\shell\\open\\command";

void setHandler(const std::wstring& command) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, kHandlerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  ASSERT_NE(key, nullptr);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The handler of https addresses for the life of the object.
class HttpsHandler {
 public:
  explicit HttpsHandler(const std::filesystem::path& record) {
    wchar_t previous[1024] = L"";
    DWORD size = sizeof previous;
    RegGetValueW(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, RRF_RT_REG_SZ, nullptr, previous, &size);
    m_previous = previous;
    setHandler(L"\"" + std::filesystem::path(QUELBO_TEST_CHILD).wstring() + L"\" record \"" + record.wstring() +
               L"\" \"%1\"");
  }
  ~HttpsHandler() { setHandler(m_previous); }

 private:
  std::wstring m_previous;
};

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(OpenURL, StartsTheSchemesHandlerWithTheAddressOnly) {
  testing::TempDir dir;
  HttpsHandler handler(dir / "browser.log");

  Status refused = OpenURL("file:///C:/windows/win.ini");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "only http and https addresses can be opened");
  Status opened = OpenURL("https://example.org/quelbo?from=test&x=%20");
  ASSERT_TRUE(opened) << opened.error().message();

  const std::string want = "https://example.org/quelbo?from=test&x=%20\n";
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       readAll(dir / "browser.log") != want && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(readAll(dir / "browser.log"), want);
}

}  // namespace
}  // namespace quelbo::platform
