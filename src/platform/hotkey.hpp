// System-wide hotkeys: a combination of modifiers and a virtual-key code that calls a
// handler wherever the keyboard focus is. The service owns its own connection to the
// window system and one thread that calls the handlers, one press at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace quelbo::platform {

// Modifier bits of a combination (the values of the Windows MOD_* flags).
inline constexpr uint32_t kModAlt = 1;
inline constexpr uint32_t kModControl = 2;
inline constexpr uint32_t kModShift = 4;
inline constexpr uint32_t kModWin = 8;

struct KeyCombination {
  uint32_t modifiers = 0;   // kMod* bits
  uint32_t virtualKey = 0;  // a Windows virtual-key code: 'A'-'Z', '0'-'9', VK_F1 ...
  bool operator==(const KeyCombination&) const = default;
};

class HotkeyService {
 public:
  using Handler = std::function<void()>;

  // Connects to the window system and starts the service's thread. Fails when no
  // display can be opened.
  static Result<std::unique_ptr<HotkeyService>> Create();
  virtual ~HotkeyService() = default;

  // Registers the combination; the handler runs on the service's thread once per press
  // (holding the keys down repeats the press), never two at once. Returns the
  // registration's identifier (never 0). Fails when the key has no key on this keyboard
  // or another program holds the combination. Any thread.
  virtual Result<uint32_t> Register(KeyCombination combination, Handler handler) = 0;
  // Removes a registration; an unknown identifier is ignored. A press already being
  // handled finishes. Any thread, also the handler's own.
  virtual void Unregister(uint32_t id) = 0;
  // A sentence for the user on where presses cannot reach the service on this desktop;
  // nothing when they reach it wherever the keyboard focus is. Any thread.
  virtual std::optional<std::string> Limitation() const = 0;
};

}  // namespace quelbo::platform
