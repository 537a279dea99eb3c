/*
 * Checks PcCodeOfConsoleKey against a table of console key events, each row pairing an event with
 * the result it must give. The parameterized test runs once per row and shares no changing state
 * between rows, so a row can be added, moved or removed alone. The rows also guard the order of
 * the checks inside PcCodeOfConsoleKey, since several of them satisfy more than one: Shift-Tab
 * carries a tab character yet must give the extended code 15, and Enter with Ctrl must still give
 * "\r".
 */
#include "platform/console/console_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kal::platform {
namespace {

// console_key.cpp keeps its own bits in an unnamed namespace, so they are spelled out again here
// and must agree with those. Rows join them with |: kCtrl | kRightAlt is 0x0009, the state of
// AltGr.
constexpr uint32_t kShift = 0x0010;
// The left Ctrl bit; the rows with kRightCtrl check that either one counts as Ctrl.
constexpr uint32_t kCtrl = 0x0008;
constexpr uint32_t kRightCtrl = 0x0004;
constexpr uint32_t kAlt = 0x0002;
// Without Ctrl this is plain Alt even when a character comes with it: RightAltLetter gives scan
// code 16, while AltGrAt, which adds kCtrl, gives '@'.
constexpr uint32_t kRightAlt = 0x0001;
// PcCodeOfConsoleKey does not test this bit, so Home and HomeEnhanced must give the same code.
constexpr uint32_t kEnhanced = 0x0100;
// Not tested there either: virtual key 0x67 is no named key, so its row gets "7" from the
// character field.
constexpr uint32_t kNumLock = 0x0020;

// Built from a character list, because a string made from a literal would end at the leading NUL.
// Two(71) is the bytes 0x00 0x47, and Two(133) ends in the byte 0x85 even where char is signed.
std::string Two(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct Case {
  // Ends up in the test's name, so it must be unique and made of letters, digits and underscores.
  const char* name;
  // Filled by position: key down, virtual key, scan code, control state, character.
  ConsoleKeyEvent event;
  // An empty string means a key without a code to report, nullopt an event that is no key press;
  // the two never compare equal.
  std::optional<std::string> code;
};

// Key presses as a console reports them (virtual key, scan code, control
// state, character), most as Wine's console gave them for real keys.
const Case kCases[] = {
    {"Enter", {true, 0x0D, 0x1C, 0, u'\r'}, "\r"},
    {"KeypadEnterAsCtrlEnter", {true, 0x0D, 0x1C, kCtrl, u'\n'}, "\r"},
    {"KeypadEnterEnhanced", {true, 0x0D, 0x1C, kEnhanced, u'\r'}, "\r"},
    {"EscapeWithoutCharacter", {true, 0x1B, 0x01, 0, 0}, "\x1B"},
    {"Backspace", {true, 0x08, 0x0E, 0, u'\b'}, "\b"},
    {"BackspaceWithoutCharacter", {true, 0x08, 0x0E, 0, 0}, "\b"},
    {"Tab", {true, 0x09, 0x0F, 0, u'\t'}, "\t"},
    {"ShiftTab", {true, 0x09, 0x0F, kShift, u'\t'}, Two(15)},
    {"CtrlA", {true, 0x41, 0x1E, kCtrl, u'\x01'}, "\x01"},
    {"CtrlC", {true, 0x43, 0x2E, kCtrl, u'\x03'}, "\x03"},
    {"CtrlZ", {true, 0x5A, 0x2C, kCtrl, u'\x1A'}, "\x1A"},
    {"CtrlLetterWithoutCharacter", {true, 0x51, 0x10, kRightCtrl, 0}, "\x11"},
    {"CtrlTwo", {true, 0x32, 0x03, kCtrl, 0}, Two(3)},
    {"CtrlPrtSc", {true, 0x2C, 0x37, kCtrl, 0}, Two(114)},
    {"PlainLetter", {true, 0x41, 0x1E, 0, u'a'}, "a"},
    {"ShiftLetter", {true, 0x41, 0x1E, kShift, u'A'}, "A"},
    {"Digit", {true, 0x31, 0x02, 0, u'1'}, "1"},
    {"KeypadDigitWithNumLock", {true, 0x67, 0x47, kNumLock, u'7'}, "7"},
    {"UmlautAsCharacterOnly", {true, 0, 0, 0, u'\u00E4'}, "\x84"},
    {"SharpS", {true, 0xDB, 0x0C, 0, u'\u00DF'}, "\xE1"},
    {"AltGrAt", {true, 0x51, 0x10, kCtrl | kRightAlt, u'@'}, "@"},
    {"AltGrEuroHasNoCode", {true, 0x45, 0x12, kCtrl | kRightAlt, u'\u20AC'}, ""},
    {"AlphaIsNotReported", {true, 0, 0, 0, u'\u03B1'}, ""},
    {"CharacterOutsideCodePage", {true, 0, 0, 0, u'\u0416'}, ""},
    {"F1", {true, 0x70, 0x3B, 0, 0}, Two(59)},
    {"F5", {true, 0x74, 0x3F, 0, 0}, Two(63)},
    {"F10", {true, 0x79, 0x44, 0, 0}, Two(68)},
    {"F11", {true, 0x7A, 0x57, 0, 0}, Two(133)},
    {"F12", {true, 0x7B, 0x58, 0, 0}, Two(134)},
    {"ShiftF1", {true, 0x70, 0x3B, kShift, 0}, Two(84)},
    {"CtrlF1", {true, 0x70, 0x3B, kCtrl, 0}, Two(94)},
    {"AltF1", {true, 0x70, 0x3B, kAlt, 0}, Two(104)},
    {"ShiftF12", {true, 0x7B, 0x58, kShift, 0}, Two(136)},
    {"CtrlF11", {true, 0x7A, 0x57, kCtrl, 0}, Two(137)},
    {"AltF12", {true, 0x7B, 0x58, kAlt, 0}, Two(140)},
    {"Home", {true, 0x24, 0x47, 0, 0}, Two(71)},
    {"HomeEnhanced", {true, 0x24, 0x47, kEnhanced, 0}, Two(71)},
    {"Up", {true, 0x26, 0x48, 0, 0}, Two(72)},
    {"PageUp", {true, 0x21, 0x49, 0, 0}, Two(73)},
    {"Left", {true, 0x25, 0x4B, 0, 0}, Two(75)},
    {"Right", {true, 0x27, 0x4D, 0, 0}, Two(77)},
    {"End", {true, 0x23, 0x4F, 0, 0}, Two(79)},
    {"Down", {true, 0x28, 0x50, 0, 0}, Two(80)},
    {"PageDown", {true, 0x22, 0x51, 0, 0}, Two(81)},
    {"Insert", {true, 0x2D, 0x52, 0, 0}, Two(82)},
    {"Delete", {true, 0x2E, 0x53, 0, 0}, Two(83)},
    {"ShiftLeavesCursorKey", {true, 0x25, 0x4B, kShift, 0}, Two(75)},
    {"CtrlHome", {true, 0x24, 0x47, kCtrl, 0}, Two(119)},
    {"CtrlEnd", {true, 0x23, 0x4F, kCtrl, 0}, Two(117)},
    {"CtrlPageUp", {true, 0x21, 0x49, kCtrl, 0}, Two(132)},
    {"CtrlPageDown", {true, 0x22, 0x51, kCtrl, 0}, Two(118)},
    {"CtrlLeft", {true, 0x25, 0x4B, kCtrl, 0}, Two(115)},
    {"CtrlRight", {true, 0x27, 0x4D, kRightCtrl, 0}, Two(116)},
    {"CtrlUpHasNoCode", {true, 0x26, 0x48, kCtrl, 0}, ""},
    {"AltLeftHasNoCode", {true, 0x25, 0x4B, kAlt, 0}, ""},
    {"KeypadMiddleHasNoCode", {true, 0x0C, 0x4C, 0, 0}, ""},
    {"AltX", {true, 0x58, 0x2D, kAlt, u'x'}, Two(45)},
    {"AltA", {true, 0x41, 0x1E, kAlt, u'a'}, Two(30)},
    {"RightAltLetter", {true, 0x51, 0x10, kRightAlt, u'q'}, Two(16)},
    {"AltOne", {true, 0x31, 0x02, kAlt, u'1'}, Two(120)},
    {"AltZero", {true, 0x30, 0x0B, kAlt, u'0'}, Two(129)},
    {"AltMinus", {true, 0xBD, 0x0C, kAlt, u'-'}, Two(130)},
    {"AltEquals", {true, 0xBB, 0x0D, kAlt, u'='}, Two(131)},
    {"AltPunctuationHasNoCode", {true, 0xBE, 0x34, kAlt, u'.'}, ""},
    {"AltKeypadDigitHasNoCode", {true, 0x61, 0x4F, kAlt, 0}, ""},
    {"CtrlBreakDropped", {true, 0x03, 0x46, kCtrl, 0}, ""},
    {"KeyUpIsNoKey", {false, 0x41, 0x1E, 0, u'a'}, std::nullopt},
    {"ShiftAloneIsNoKey", {true, 0x10, 0x2A, kShift, 0}, std::nullopt},
    {"CtrlAloneIsNoKey", {true, 0x11, 0x1D, kCtrl, 0}, std::nullopt},
    {"AltAloneIsNoKey", {true, 0x12, 0x38, kAlt, 0}, std::nullopt},
    {"CapsLockIsNoKey", {true, 0x14, 0x3A, 0, 0}, std::nullopt},
    {"AltKeypadCharacterOnRelease", {false, 0x12, 0x38, 0, u'\u00FC'}, "\x81"},
    {"AltReleaseWithoutCharacterIsNoKey", {false, 0x12, 0x38, 0, 0}, std::nullopt},
};

class ConsoleKeyTest : public testing::TestWithParam<Case> {};

TEST_P(ConsoleKeyTest, GivesThePcCode) {
  EXPECT_EQ(PcCodeOfConsoleKey(GetParam().event), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKeyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           // Names each run after its row, as in
                           // Keys/ConsoleKeyTest.GivesThePcCode/CtrlA, instead of by its index.
                           return param.param.name;
                         });

}  // namespace
}  // namespace kal::platform
