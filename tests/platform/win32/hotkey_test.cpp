// Hotkeys under Wine: presses made with SendInput reach RegisterHotKey's thread with no
// window focused, as on Windows.
#include "platform/hotkey.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/process.hpp"

namespace quelbo::platform {
namespace {

using namespace std::chrono_literals;

const KeyCombination kAltN{kModAlt, 'N'};

// Sends one keyboard event for a virtual key; up selects a release instead of a press.
void key(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

// N is pressed and released while Alt is held down, then Alt is released.
void pressAltN() {
  key(VK_MENU, false);
  key('N', false);
  key('N', true);
  key(VK_MENU, true);
}

// Waits a few seconds at most for the count to reach `wanted`.
bool reaches(const std::atomic<int>& count, int wanted) {
  // 100 polls of 50 ms give a limit of 5 seconds.
  for (int i = 0; i < 100 && count < wanted; ++i) std::this_thread::sleep_for(50ms);
  return count >= wanted;
}

// Runs the probe program, which tries to register Alt+N in its own process and prints the outcome.
std::string otherProgramRegisters() {
  auto probe = process::Run({.program = QUELBO_HOTKEY_PROBE});
  EXPECT_TRUE(probe) << probe.error().message();
  return probe ? probe->standardOutput : "<not run>";
}

TEST(Hotkey, SendInputPressReachesTheHandlerUntilUnregistered) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  // No limitation is expected for this service under Wine.
  EXPECT_EQ((*service)->Limitation(), std::nullopt);
  std::atomic<int> presses{0};
  std::thread::id handlerThread;
  auto id = (*service)->Register(kAltN, [&] {
    handlerThread = std::this_thread::get_id();
    ++presses;
  });
  ASSERT_TRUE(id) << id.error().message();
  // A successful registration returns a nonzero id.
  EXPECT_NE(*id, 0u);

  pressAltN();
  ASSERT_TRUE(reaches(presses, 1));
  // The handler runs on the service's own thread, not on the test's thread.
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  pressAltN();
  ASSERT_TRUE(reaches(presses, 2));

  (*service)->Unregister(*id);
  pressAltN();
  // After unregistering there is no event to wait for, so a fixed 500 ms pause gives any stray
  // press time to arrive before the count is checked.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(presses, 2);
}

TEST(Hotkey, ACombinationHeldByOneProgramIsRefusedToAnother) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  auto id = (*service)->Register(kAltN, [] {});
  ASSERT_TRUE(id) << id.error().message();
  // While this process holds Alt+N, the other program's registration fails with this message.
  EXPECT_EQ(otherProgramRegisters(), "the combination is held by another program");
  (*service)->Unregister(*id);
  // Unregistering frees the combination for other programs.
  EXPECT_EQ(otherProgramRegisters(), "registered");
}

TEST(Hotkey, SameCombinationTwiceInOneServiceAndUnregisterFromTheHandler) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  std::atomic<int> first{0}, second{0};
  // firstId is assigned after Register returns; the handler reads it only on a press, which comes
  // later.
  uint32_t firstId = 0;
  auto registered = (*service)->Register(kAltN, [&] {
    ++first;
    (*service)->Unregister(firstId);  // from the service's own thread
  });
  ASSERT_TRUE(registered) << registered.error().message();
  firstId = *registered;
  // The same combination can be registered twice in one service, and each registration gets its
  // own handler.
  ASSERT_TRUE((*service)->Register(kAltN, [&] { ++second; }));

  pressAltN();
  ASSERT_TRUE(reaches(second, 1));
  pressAltN();
  ASSERT_TRUE(reaches(second, 2));
  // first stays at 1 because its handler unregistered itself on the first press, while the second
  // handler keeps firing.
  EXPECT_EQ(first, 1);
}

TEST(Hotkey, AKeyCodeWithoutAKeyIsRefused) {
  auto service = HotkeyService::Create();
  ASSERT_TRUE(service) << service.error().message();
  // 0x1FF, which is 511 in decimal, names no key, and Register refuses it with that number in the
  // message.
  auto id = (*service)->Register({kModAlt, 0x1FF}, [] {});
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "key code 511 has no key on this keyboard");
}

}  // namespace
}  // namespace quelbo::platform
