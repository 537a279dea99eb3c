#include "platform/console/console_key.h"

#include "platform/console/pc_keys.h"

namespace kal::platform {
namespace {

// The console's control-state bits.
constexpr uint32_t kRightAlt = 0x0001;
constexpr uint32_t kLeftAlt = 0x0002;
constexpr uint32_t kRightCtrl = 0x0004;
constexpr uint32_t kLeftCtrl = 0x0008;
constexpr uint32_t kShift = 0x0010;

// Virtual keys with a meaning of their own here.
constexpr uint16_t kVkCancel = 0x03;  // Ctrl-Break
constexpr uint16_t kVkBack = 0x08;
constexpr uint16_t kVkTab = 0x09;
constexpr uint16_t kVkClear = 0x0C;  // the keypad's middle key without Num Lock
constexpr uint16_t kVkReturn = 0x0D;
constexpr uint16_t kVkMenu = 0x12;  // Alt
constexpr uint16_t kVkEscape = 0x1B;
constexpr uint16_t kVkSnapshot = 0x2C;  // PrtSc
constexpr uint16_t kVkF1 = 0x70;
constexpr uint16_t kVkF12 = 0x7B;
constexpr uint16_t kVkOemPlus = 0xBB;   // the key with '=' on US keyboards
constexpr uint16_t kVkOemMinus = 0xBD;  // the key with '-'

// Keys that only change others, or belong to the system: pressed alone, they
// are no key at all.
bool IsModifierKey(uint16_t vk) {
  switch (vk) {
    case 0x10:  // Shift
    case 0x11:  // Ctrl
    case kVkMenu:
    case 0x13:  // Pause
    case 0x14:  // Caps Lock
    case 0x5B:  // left Windows key
    case 0x5C:  // right Windows key
    case 0x5D:  // the menu key
    case 0x90:  // Num Lock
    case 0x91:  // Scroll Lock
      return true;
    default:
      return vk >= 0xA0 && vk <= 0xA5;  // left and right Shift, Ctrl, Alt
  }
}

// The named key of a virtual key, if it is one.
std::optional<NamedKey> NamedKeyOf(uint16_t vk) {
  if (vk >= kVkF1 && vk <= kVkF12) return static_cast<NamedKey>(vk - kVkF1);
  switch (vk) {
    case 0x21:
      return NamedKey::kPageUp;
    case 0x22:
      return NamedKey::kPageDown;
    case 0x23:
      return NamedKey::kEnd;
    case 0x24:
      return NamedKey::kHome;
    case 0x25:
      return NamedKey::kLeft;
    case 0x26:
      return NamedKey::kUp;
    case 0x27:
      return NamedKey::kRight;
    case 0x28:
      return NamedKey::kDown;
    case 0x2D:
      return NamedKey::kInsert;
    case 0x2E:
      return NamedKey::kDelete;
    case kVkClear:
      return NamedKey::kPadMiddle;
    default:
      return std::nullopt;
  }
}

// The ASCII key that Alt is held with, from the virtual key (letters, digits,
// '-' and '=' in the layout-free form the PC codes name them); 0 for another.
char AltKeyOf(uint16_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<char>(vk);
  if (vk == kVkOemMinus) return '-';
  if (vk == kVkOemPlus) return '=';
  return 0;
}

}  // namespace

std::optional<std::string> PcCodeOfConsoleKey(const ConsoleKeyEvent& event) {
  const uint16_t vk = event.virtualKey;
  if (!event.keyDown) {
    // A character typed as Alt and keypad digits arrives as Alt is let go.
    if (vk == kVkMenu && event.character != 0) return CodeOfTypedCharacter(event.character);
    return std::nullopt;
  }
  if (IsModifierKey(vk)) return std::nullopt;
  const bool shift = (event.controlState & kShift) != 0;
  const bool ctrl = (event.controlState & (kLeftCtrl | kRightCtrl)) != 0;
  const bool alt = (event.controlState & (kLeftAlt | kRightAlt)) != 0;
  // AltGr is Ctrl and Alt together; what it types is a character.
  const bool altGraph = ctrl && alt && event.character != 0;

  if (vk == kVkCancel) return "";      // Ctrl-Break leaves nothing to report
  if (vk == kVkReturn) return "\r";    // the keypad's too, which may come with Ctrl
  if (vk == kVkEscape) return "\x1B";  // the console may give it no character
  if (vk == kVkTab && shift && !ctrl && !alt) return ExtendedKeyCode(15);
  if (const std::optional<NamedKey> named = NamedKeyOf(vk)) {
    return CodeOfNamedKey(*named, (shift ? kShiftHeld : 0) | (ctrl ? kCtrlHeld : 0) |
                                      (alt && !altGraph ? kAltHeld : 0));
  }
  if (alt && !altGraph) {
    const char key = AltKeyOf(vk);
    if (key != 0) return CodeOfAltKey(key);
    const char16_t c = event.character;
    return c > 0x20 && c < 0x7F ? CodeOfAltKey(static_cast<char>(c)) : "";
  }
  if (event.character != 0) return CodeOfTypedCharacter(event.character);
  if (vk == kVkBack) return "\b";
  if (ctrl && vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk - 'A' + 1));
  if (ctrl && vk == '2') return ExtendedKeyCode(3);            // Ctrl-2 gives NUL's code
  if (ctrl && vk == kVkSnapshot) return ExtendedKeyCode(114);  // Ctrl-PrtSc
  return "";
}

}  // namespace kal::platform
