#pragma once
// The PC key codes of keys as every keyboard source names them: one byte for
// a key with a character code, 0 and the scan code for the others, and the
// empty string for a key that gives no code to report. Shared by the
// terminal's byte sequences and the console's key events.

#include <string>

namespace kal::platform {

/// The keys without a character code that both sources name.
enum class NamedKey {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  kShiftTab,
  kPadMiddle,
  kPadEnter,
};

/// Modifier bits for CodeOfNamedKey.
inline constexpr int kShiftHeld = 1;
inline constexpr int kAltHeld = 2;
inline constexpr int kCtrlHeld = 4;

/// The two-byte code of a key without a character code: 0 and `scan`.
std::string ExtendedKeyCode(int scan);

/// The code of `key` with `modifiers` held. As on the PC, Alt outranks Ctrl,
/// which outranks Shift; Shift leaves the cursor block's codes as they are.
std::string CodeOfNamedKey(NamedKey key, int modifiers);

/// The code of Alt held with the printable ASCII key `c`: letters and digits,
/// '-' and '='; Alt with a punctuation key gives no code.
std::string CodeOfAltKey(char c);

/// The code of a typed character: its code page 437 code where it has one
/// and that code is reported (224, 240 and 253 are not).
std::string CodeOfTypedCharacter(char32_t character);

}  // namespace kal::platform
