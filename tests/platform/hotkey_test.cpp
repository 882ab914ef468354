// Runs on a private X server (tests/run-x11) and presses keys with xdotool; the tests
// named ...OnWayland run as a client of XWayland in a headless Weston session instead
// (tests/run-weston), where the others must pass as well.
#include "platform/hotkey.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace quelbo::platform {
namespace {

using namespace std::chrono_literals;

// Presses keys with xdotool: "alt+n ctrl+shift+5" presses one combination, then the other.
void press(const std::string& keys) {
  process::Command command{.program = "xdotool", .arguments = {"key"}, .timeout = 30s};
  std::istringstream words(keys);
  for (std::string key; words >> key;) command.arguments.push_back(key);
  auto done = process::Run(command);
  ASSERT_TRUE(done && done->success()) << keys;
}

// The names of the handlers called, in order, with a bounded wait for the next one.
class Presses {
 public:
  HotkeyService::Handler handler(std::string name) {
    return [this, name] {
      std::lock_guard lock(m_mutex);
      m_names.push_back(name);
      m_changed.notify_all();
    };
  }
  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 10s, [&] { return m_names.size() >= count; });
    return m_names;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_names;
};

TEST(HotkeyService, CallsTheHandlerPerPressWhateverTheLockKeys) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  Presses presses;
  auto altN = (*service)->Register({kModAlt, 'N'}, presses.handler("alt+n"));
  ASSERT_TRUE(altN) << altN.error().message();
  auto ctrlShift5 = (*service)->Register({kModControl | kModShift, '5'}, presses.handler("ctrl+shift+5"));
  ASSERT_TRUE(ctrlShift5) << ctrlShift5.error().message();
  EXPECT_NE(*altN, *ctrlShift5);

  press("n");  // without the modifier: not ours
  press("alt+n");
  press("ctrl+shift+5");
  press("Num_Lock alt+n Num_Lock");
  press("Caps_Lock alt+n Caps_Lock");
  EXPECT_EQ(presses.waitFor(4), (std::vector<std::string>{"alt+n", "ctrl+shift+5", "alt+n", "alt+n"}));

  (*service)->Unregister(*altN);
  press("alt+n ctrl+shift+5");
  // Events arrive in order: once the second shows, the first would have.
  EXPECT_EQ(presses.waitFor(5).back(), "ctrl+shift+5");
  EXPECT_EQ(presses.waitFor(5).size(), 5u);
}

TEST(HotkeyService, RefusesACombinationAnotherClientHolds) {
  auto first = HotkeyService::Create();
  auto second = HotkeyService::Create();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE((*first)->Register({kModAlt, 'N'}, [] {}));
  auto refused = (*second)->Register({kModAlt, 'N'}, [] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the combination is held by another program");

  // Once released, the other client gets it.
  (*first)->Unregister(1);
  EXPECT_TRUE((*second)->Register({kModAlt, 'N'}, [] {}));
}

TEST(HotkeyService, RefusesAKeyCodeWithoutAKey) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service);
  auto refused = (*service)->Register({kModAlt, 0x3A}, [] {});  // no virtual key has code 0x3A
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "key code 58 has no key on this keyboard");
}

TEST(HotkeyService, HasNoLimitationOnAnXServerOfItsOwn) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  EXPECT_EQ((*service)->Limitation(), std::nullopt);
}

TEST(HotkeyService, SaysWhereItCannotHearOnWayland) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  const std::optional<std::string> limitation = (*service)->Limitation();
  ASSERT_TRUE(limitation);
  EXPECT_TRUE(limitation->starts_with("This is a Wayland desktop: the hotkey works only while an X11 window"))
      << *limitation;
}

}  // namespace
}  // namespace quelbo::platform
