// Presses Alt+N once through SendInput, as the user's keyboard would: the road test under
// Wine scans the lobby with it (RegisterHotKey sees SendInput presses with no window focused).
#include <windows.h>

namespace {

void key(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

}  // namespace

int main() {
  key(VK_MENU, false);
  key('N', false);
  key('N', true);
  key(VK_MENU, true);
  return 0;
}
