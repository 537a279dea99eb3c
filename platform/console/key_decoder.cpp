#include "platform/console/key_decoder.h"

#include <cstdint>
#include <vector>

#include "platform/console/pc_keys.h"
#include "platform/host/cp437.h"

namespace kal::platform {
namespace {

constexpr char kEscape = '\x1B';

// A sequence that runs on this long without its final byte is not a key.
constexpr std::size_t kLongestSequence = 32;

// Modifier bits as terminals encode them (parameter value minus one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

using Named = NamedKey;

// The code of a named key with the modifier bits of a terminal; Meta counts as Alt.
std::string CodeOfNamed(Named key, int modifiers) {
  const int held = ((modifiers & kShift) != 0 ? kShiftHeld : 0) |
                   ((modifiers & (kAlt | kMeta)) != 0 ? kAltHeld : 0) |
                   ((modifiers & kCtrl) != 0 ? kCtrlHeld : 0);
  return CodeOfNamedKey(key, held);
}

// The key of the number in "ESC [ n ~" (and the rxvt forms ^ $ @).
std::optional<Named> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return Named::kHome;
    case 2:
      return Named::kInsert;
    case 3:
      return Named::kDelete;
    case 4:
    case 8:
      return Named::kEnd;
    case 5:
      return Named::kPageUp;
    case 6:
      return Named::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<Named>(static_cast<int>(Named::kF1) + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<Named>(static_cast<int>(Named::kF6) + number - 17);
    case 23:
      return Named::kF11;
    case 24:
      return Named::kF12;
    default:
      return std::nullopt;
  }
}

// The key of the final letter of "ESC [ ... X" and "ESC O ... X".
std::optional<Named> LetterKey(char final) {
  switch (final) {
    case 'A':
      return Named::kUp;
    case 'B':
      return Named::kDown;
    case 'C':
      return Named::kRight;
    case 'D':
      return Named::kLeft;
    case 'H':
      return Named::kHome;
    case 'F':
      return Named::kEnd;
    case 'E':
    case 'G':
      return Named::kPadMiddle;
    case 'P':
      return Named::kF1;
    case 'Q':
      return Named::kF2;
    case 'R':
      return Named::kF3;
    case 'S':
      return Named::kF4;
    case 'Z':
      return Named::kShiftTab;
    default:
      return std::nullopt;
  }
}

// The code of a single byte below 128 that is not ESC.
std::string CodeOfByte(uint8_t byte) {
  if (byte == 0) return ExtendedKeyCode(3);  // Ctrl-2 (Ctrl-@, Ctrl-Space)
  if (byte == 127) return "\b";              // the Backspace key sends DEL
  return std::string(1, static_cast<char>(byte));
}

// The numbers of a parameter string "1;5", empty fields as 0; sub-parameters
// after ':' are dropped.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers(1, 0);
  bool inSub = false;
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (c >= '0' && c <= '9' && !inSub && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// The modifier bits of a parameter value (1 or absent: none).
int ModifiersOf(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

// The code of the complete control sequence ESC [ `parameters` `final`.
std::string CodeOfCsi(std::string_view parameters, char final) {
  if (!parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?')
    return "";  // private forms
  const std::vector<int> numbers = Parameters(parameters);
  const int second = numbers.size() > 1 ? numbers[1] : 0;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    const std::optional<Named> key = TildeKey(numbers[0]);
    if (!key) return "";
    int modifiers = ModifiersOf(second);
    if (final == '^') modifiers |= kCtrl;
    if (final == '$') modifiers |= kShift;
    if (final == '@') modifiers |= kCtrl | kShift;
    return CodeOfNamed(*key, modifiers);
  }
  // rxvt: Shift with a cursor key as its lower-case letter
  const bool rxvtShift = final >= 'a' && final <= 'd' && parameters.empty();
  const std::optional<Named> key =
      LetterKey(rxvtShift ? static_cast<char>(final - 'a' + 'A') : final);
  if (!key) return "";
  return CodeOfNamed(*key, rxvtShift ? kShift : ModifiersOf(second));
}

// The code of the complete sequence ESC O `digits` `final`.
std::string CodeOfSs3(std::string_view digits, char final) {
  const int modifiers = ModifiersOf(Parameters(digits)[0]);
  if (final == 'M') return "\r";  // keypad Enter
  if (final >= 'j' && final <= 'y')
    return std::string(1, static_cast<char>(final - 'j' + '*'));  // keypad
  if (final == 'X') return "=";
  const bool rxvtCtrl = final >= 'a' && final <= 'd';  // rxvt Ctrl with a cursor key
  const std::optional<Named> key =
      LetterKey(rxvtCtrl ? static_cast<char>(final - 'a' + 'A') : final);
  if (!key) return "";
  return CodeOfNamed(*key, rxvtCtrl ? kCtrl : modifiers);
}

// The byte that ends a control sequence.
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// A parameter or intermediate byte inside a control sequence.
bool IsParameterByte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  if (start_ == held_.size()) {
    held_.clear();
    start_ = 0;
  }
  held_.append(bytes);
}

std::optional<std::string> KeyDecoder::TakeKey(bool inputPaused) {
  if (Empty()) return std::nullopt;
  Step step = DecodeFront(inputPaused);
  if (step.partial) return std::nullopt;
  start_ += step.length;
  return std::move(step.code);
}

bool KeyDecoder::HoldsPartialKey() const { return !Empty() && DecodeFront(false).partial; }

std::string KeyDecoder::TakeRawBytes() {
  std::string bytes = held_.substr(start_);
  Clear();
  return bytes;
}

void KeyDecoder::Clear() {
  held_.clear();
  start_ = 0;
}

KeyDecoder::Step KeyDecoder::DecodeFront(bool inputPaused) const {
  const std::string_view rest = std::string_view(held_).substr(start_);
  const auto byteAt = [&](std::size_t i) { return static_cast<uint8_t>(rest[i]); };
  // The held bytes end before the key does: wait, or after the pause take
  // them all as `decided`.
  const auto cutShort = [&](std::string decided) {
    return inputPaused ? Step{false, rest.size(), std::move(decided)} : Step{true, 0, {}};
  };

  if (rest[0] != kEscape) {
    if (byteAt(0) < 0x80) return {false, 1, CodeOfByte(byteAt(0))};
    const Utf8Step typed = charset_.Decode(rest);
    if (typed.kind == Utf8Step::kIncomplete) return cutShort("");
    if (typed.kind == Utf8Step::kInvalid) return {false, 1, ""};
    return {false, typed.length, CodeOfTypedCharacter(typed.character)};
  }

  if (rest.size() == 1) return cutShort("\x1B");  // a lone ESC is the Escape key
  const uint8_t second = byteAt(1);
  if (second == 0x1B) return {false, 1, "\x1B"};  // Escape, then whatever the next ESC starts
  if (second >= 0x80) {                           // Alt with a non-ASCII character gives no code
    const Utf8Step typed = charset_.Decode(rest.substr(1));
    if (typed.kind == Utf8Step::kIncomplete) return cutShort("");
    return {false, 1 + typed.length, ""};
  }
  if (second != '[' && second != 'O') {
    return {false, 2,
            second >= 0x20 && second < 0x7F ? CodeOfAltKey(static_cast<char>(second)) : ""};
  }

  // ESC O: SS3 with optional modifier digits; ESC [: a control sequence.
  const bool ss3 = second == 'O';
  const std::string altCode = ss3 ? CodeOfAltKey('O') : "";  // when nothing valid follows
  if (!ss3 && rest.size() > 2 && rest[2] == '[') {           // Linux console F1-F5: ESC [ [ A-E
    if (rest.size() == 3) return cutShort("");
    const char f = rest[3];
    return {false, 4, f >= 'A' && f <= 'E' ? CodeOfNamed(static_cast<Named>(f - 'A'), 0) : ""};
  }
  std::size_t i = 2;
  while (i < rest.size() && i < kLongestSequence) {
    const uint8_t b = byteAt(i);
    const bool continues = ss3 ? (b >= '0' && b <= '9') : IsParameterByte(b);
    if (continues) {
      ++i;
      continue;
    }
    if (IsFinalByte(b)) {
      const std::string_view parameters = rest.substr(2, i - 2);
      const char final = static_cast<char>(b);
      return {false, i + 1, ss3 ? CodeOfSs3(parameters, final) : CodeOfCsi(parameters, final)};
    }
    // A byte that cannot be part of the sequence: what came before is one
    // key of its own, and this byte starts the next.
    return {false, i, i == 2 ? altCode : ""};
  }
  if (i >= kLongestSequence) return {false, i, ""};
  return cutShort(i == 2 ? altCode : "");
}

}  // namespace kal::platform
