#pragma once
// Turns the key events of a Windows console (as ReadConsoleInputW delivers
// them) into PC key codes. Pure, and free of the system's headers, so it is
// tested on every host; the numbers are those of the console's own records.

#include <cstdint>
#include <optional>
#include <string>

namespace kal::platform {

/// The fields of a console key event that decide its code.
struct ConsoleKeyEvent {
  bool keyDown = true;
  uint16_t virtualKey = 0;    ///< VK_ code; 0 when the console sends only a character
  uint16_t scanCode = 0;      ///< not relied on: consoles differ in what they give
  uint32_t controlState = 0;  ///< SHIFT_PRESSED, LEFT_CTRL_PRESSED, ... bits
  char16_t character = 0;     ///< the UTF-16 unit the key typed, 0 for none
};

/// The PC code of `event`: one byte for a key with a character code, 0 and
/// the scan code for the others, the empty string for a key that gives no
/// code to report (Ctrl-Break among them). Nothing for an event that is no key
/// press at all: a key released, a modifier key on its own. The console's
/// ENHANCED_KEY flag is not used (not every console sets it).
std::optional<std::string> PcCodeOfConsoleKey(const ConsoleKeyEvent& event);

}  // namespace kal::platform
