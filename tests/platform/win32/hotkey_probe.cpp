// Another program that wants Alt+N: prints "registered" or why it could not have it.
#include <cstdio>

#include "platform/hotkey.hpp"

int main() {
  using namespace quelbo::platform;
  auto service = HotkeyService::Create();
  if (!service) return 2;
  auto id = (*service)->Register({kModAlt, 'N'}, [] {});
  std::fputs(id ? "registered" : id.error().message().c_str(), stdout);
  return 0;
}
