/*
 * Turns key presses into strings of PC key codes. Named keys, Alt combinations and typed
 * characters each have their own function; the first two build their two-byte codes through
 * ExtendedKeyCode. An empty string means there is nothing to report, and no state is kept between
 * calls.
 */
#include "platform/console/pc_keys.h"

#include <cstdint>
#include <optional>

#include "platform/host/cp437.h"

namespace kal::platform {
namespace {

// The PC scan codes of the letter keys, a to z.
constexpr uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

// The braces build a string of two chars, so the leading zero byte is kept and counted in size().
std::string ExtendedKeyCode(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::string CodeOfNamedKey(NamedKey key, int modifiers) {
  const bool alt = (modifiers & kAltHeld) != 0;
  const bool ctrl = (modifiers & kCtrlHeld) != 0;
  const bool shift = (modifiers & kShiftHeld) != 0;
  const int index = static_cast<int>(key);
  // The range tests rely on the declaration order of NamedKey, with F1 as 0: Alt with F3 gives 104
  // + 2 = 106.
  if (key <= NamedKey::kF10) {
    const int base = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
    return ExtendedKeyCode(base + index);
  }
  if (key <= NamedKey::kF12) {
    const int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
    // The index restarts at F11: Ctrl with F12 gives 137 + 11 - 10 = 138.
    return ExtendedKeyCode(base + index - static_cast<int>(NamedKey::kF11));
  }
  // These keys return before the Alt test below, so no modifier changes their codes.
  switch (key) {
    case NamedKey::kShiftTab:
      return ExtendedKeyCode(15);
    case NamedKey::kPadEnter:
      return "\r";
    case NamedKey::kPadMiddle:
      return "";
    default:
      break;
  }
  if (alt) return "";  // Alt with a cursor key gives no code
  struct CursorKey {
    NamedKey key;
    int plain;
    int withCtrl;  // 0: Ctrl with this key gives no code
  };
  static constexpr CursorKey kCursorKeys[] = {
      {NamedKey::kHome, 71, 119}, {NamedKey::kUp, 72, 0},         {NamedKey::kPageUp, 73, 132},
      {NamedKey::kLeft, 75, 115}, {NamedKey::kRight, 77, 116},    {NamedKey::kEnd, 79, 117},
      {NamedKey::kDown, 80, 0},   {NamedKey::kPageDown, 81, 118}, {NamedKey::kInsert, 82, 0},
      {NamedKey::kDelete, 83, 0},
  };
  for (const CursorKey& entry : kCursorKeys) {
    if (entry.key != key) continue;
    if (!ctrl) return ExtendedKeyCode(entry.plain);
    return entry.withCtrl ? ExtendedKeyCode(entry.withCtrl) : "";
  }
  return "";
}

std::string CodeOfAltKey(char c) {
  if (c >= 'a' && c <= 'z') return ExtendedKeyCode(kLetterScanCodes[c - 'a']);
  if (c >= 'A' && c <= 'Z') return ExtendedKeyCode(kLetterScanCodes[c - 'A']);
  // Zero comes after nine in the codes: '9' gives 120 + 8 = 128, '0' gives 129.
  if (c == '0') return ExtendedKeyCode(129);
  if (c >= '1' && c <= '9') return ExtendedKeyCode(120 + (c - '1'));
  if (c == '-') return ExtendedKeyCode(130);
  if (c == '=') return ExtendedKeyCode(131);
  return "";
}

std::string CodeOfTypedCharacter(char32_t character) {
  const std::optional<uint8_t> code = Cp437CodeOf(character);
  if (!code || *code == 224 || *code == 240 || *code == 253) return "";
  return std::string(1, static_cast<char>(*code));
}

}  // namespace kal::platform
