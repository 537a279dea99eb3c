#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kal::platform {
namespace {

using Keys = std::vector<std::string>;

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Every key that `bytes` spell when they arrive together and then nothing
// more comes (so a held beginning is decided as after the Escape timeout),
// from a terminal that sends characters beyond ASCII in `charset`.
Keys DecodeAll(std::string_view bytes, const KeyCharset& charset = KeyCharset()) {
  KeyDecoder decoder(charset);
  decoder.Feed(bytes);
  Keys keys;
  while (std::optional<std::string> key = decoder.TakeKey(false)) keys.push_back(*key);
  while (std::optional<std::string> key = decoder.TakeKey(true)) keys.push_back(*key);
  return keys;
}

std::string Hex(const Keys& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += '[';
    for (const char c : key) text += std::to_string(static_cast<unsigned char>(c)) + ' ';
    text += ']';
  }
  return text;
}

struct Case {
  std::string_view bytes;
  Keys keys;
};

void ExpectDecodes(const std::vector<Case>& cases, const KeyCharset& charset = KeyCharset()) {
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(DecodeAll(c.bytes, charset)), Hex(c.keys))
        << "bytes: " << Hex({std::string(c.bytes)});
  }
}

TEST(KeyDecoder, KeysWithACharacterCode) {
  ExpectDecodes({
      {"a", {"a"}},
      {"Z", {"Z"}},
      {" ", {" "}},
      {"~", {"~"}},
      {"\r", {"\r"}},
      {"\x1BOM", {"\r"}},  // keypad Enter
      {"\t", {"\t"}},
      {"\x7F", {"\b"}},    // Backspace as DEL
      {"\b", {"\b"}},      // Backspace as ^H
      {"\x03", {"\x03"}},  // Ctrl-C is a key
      {"\x01", {"\x01"}},
      {"\x1A", {"\x1A"}},
      {"\x13", {"\x13"}},  // Ctrl-S is a key, not flow control
      {"\x1C", {"\x1C"}},
      {std::string_view("\0", 1), {Ext(3)}},  // Ctrl-2
      {"\x1BOk", {"+"}},                      // keypad in application mode
      {"\x1BOp", {"0"}},
  });
}

TEST(KeyDecoder, TypedCharactersAsTheirCodePage437Code) {
  ExpectDecodes({
      {"\u00E4", {"\x84"}},  // ä
      {"\u00F6", {"\x94"}},  // ö
      {"\u00FC", {"\x81"}},  // ü
      {"\u00C4", {"\x8E"}},  // Ä
      {"\u00D6", {"\x99"}},  // Ö
      {"\u00DC", {"\x9A"}},  // Ü
      {"\u00DF", {"\xE1"}},  // ß
      {"\u00E9", {"\x82"}},  // é
      {"\u00A7", {""}},      // § has no code in the upper half
      {"\u20AC", {""}},      // € has none at all
      {"\u03B1", {""}},      // α is code 224, not reported
      {"\u2261", {""}},      // ≡ is code 240, not reported
      {"\u00B2", {""}},      // ² is code 253, not reported
      {"\xFF", {""}},        // not UTF-8
      {"\xC3"
       "a",
       {"", "a"}},
      {"gr\u00FC\u00DF", {"g", "r", "\x81", "\xE1"}},
  });
}

// A terminal in a locale of another character set sends its characters in
// that set; they come as their code page 437 code where they have one.
TEST(KeyDecoder, TypedCharactersInTheCharacterSetOfTheLocale) {
  struct CharsetCases {
    std::string_view charset;
    std::vector<Case> cases;
  };
  const CharsetCases sets[] = {
      {"ISO-8859-1",
       {
           {"\xE4", {"\x84"}},      // ä
           {"\xF6", {"\x94"}},      // ö
           {"\xFC", {"\x81"}},      // ü
           {"\xC4", {"\x8E"}},      // Ä
           {"\xDF", {"\xE1"}},      // ß
           {"\xBD", {"\xAB"}},      // ½
           {"\xA4", {""}},          // ¤ has no code
           {"\xC3\xA4", {"", ""}},  // not UTF-8 here: Ã and ¤, neither with a code
           {"gr\xFC\xDF\r", {"g", "r", "\x81", "\xE1", "\r"}},
           {"\x1B\xE4q", {"", "q"}},  // Alt-ä gives no code
           {"\xE4\x1B[A", {"\x84", Ext(72)}},
       }},
      {"ISO-8859-15",
       {
           {"\xE4", {"\x84"}},  // ä
           {"\xBD", {""}},      // œ has no code
           {"\xA4", {""}},      // € has none either
       }},
      {"KOI8-R",
       {
           {"\x80", {"\xC4"}},  // ─
           {"\xBD", {"\xD7"}},  // ╫
           {"\x9F", {"\xF6"}},  // ÷
           {"\xE4", {""}},      // Д
       }},
      // The C locale's plain ASCII, and a set nobody knows: read as UTF-8.
      {"ANSI_X3.4-1968", {{"\xC3\xA4", {"\x84"}}, {"\xE4", {""}}}},
      {"KALMIRON-NO-SUCH-SET", {{"\xC3\xA4", {"\x84"}}}},
  };
  for (const CharsetCases& set : sets) {
    SCOPED_TRACE(set.charset);
    ExpectDecodes(set.cases, KeyCharset(set.charset));
  }
}

// A set of several bytes a character, GB18030, where the host has it (Wine 8
// has no conversion for it): ä is 81 30 8A 31.
bool HostHasGb18030() {
  return KeyCharset("GB18030").Decode("\x81\x30\x8A\x31").kind == Utf8Step::kCharacter;
}

TEST(KeyDecoder, TypedCharactersOfSeveralBytes) {
  if (!HostHasGb18030()) GTEST_SKIP() << "the host has no GB18030";
  ExpectDecodes(
      {
          {"\x81\x30\x8A\x31", {"\x84"}},
          {"\x81\x30\x8A\x31x", {"\x84", "x"}},
          {"\x81\x30", {""}},  // cut short, then the pause
      },
      KeyCharset("GB18030"));
}

TEST(KeyDecoder, WaitsForTheRestOfACharacterOfSeveralBytes) {
  if (!HostHasGb18030()) GTEST_SKIP() << "the host has no GB18030";
  KeyDecoder decoder{KeyCharset("GB18030")};
  for (const std::string_view piece : {"\x81", "\x30", "\x8A"}) {
    decoder.Feed(piece);
    EXPECT_FALSE(decoder.TakeKey(false).has_value());
    EXPECT_TRUE(decoder.HoldsPartialKey());
  }
  decoder.Feed("\x31");
  EXPECT_EQ(decoder.TakeKey(false), std::optional<std::string>("\x84"));
  EXPECT_TRUE(decoder.Empty());
}

TEST(KeyDecoder, FunctionKeysInEveryForm) {
  ExpectDecodes({
      {"\x1BOP", {Ext(59)}},       // F1, SS3
      {"\x1B[11~", {Ext(59)}},     // F1, CSI ~
      {"\x1B[[A", {Ext(59)}},      // F1, Linux console
      {"\x1B[[E", {Ext(63)}},      // F5, Linux console
      {"\x1BOS", {Ext(62)}},       // F4
      {"\x1B[15~", {Ext(63)}},     // F5
      {"\x1B[17~", {Ext(64)}},     // F6
      {"\x1B[21~", {Ext(68)}},     // F10
      {"\x1B[23~", {Ext(133)}},    // F11
      {"\x1B[24~", {Ext(134)}},    // F12
      {"\x1B[1;2P", {Ext(84)}},    // Shift-F1
      {"\x1BO2P", {Ext(84)}},      // Shift-F1, old SS3 form
      {"\x1B[21;2~", {Ext(93)}},   // Shift-F10
      {"\x1B[1;5Q", {Ext(95)}},    // Ctrl-F2
      {"\x1B[21;5~", {Ext(103)}},  // Ctrl-F10
      {"\x1B[11^", {Ext(94)}},     // Ctrl-F1, rxvt
      {"\x1B[1;3P", {Ext(104)}},   // Alt-F1
      {"\x1B[21;3~", {Ext(113)}},  // Alt-F10
      {"\x1B[15;7~", {Ext(108)}},  // Ctrl-Alt-F5: Alt wins
      {"\x1B[23;2~", {Ext(135)}},  // Shift-F11
      {"\x1B[24;2~", {Ext(136)}},  // Shift-F12
      {"\x1B[23;5~", {Ext(137)}},  // Ctrl-F11
      {"\x1B[24;5~", {Ext(138)}},  // Ctrl-F12
      {"\x1B[23;3~", {Ext(139)}},  // Alt-F11
      {"\x1B[24;3~", {Ext(140)}},  // Alt-F12
  });
}

TEST(KeyDecoder, CursorBlockKeys) {
  ExpectDecodes({
      {"\x1B[A", {Ext(72)}},     {"\x1BOA", {Ext(72)}},     {"\x1B[B", {Ext(80)}},
      {"\x1B[C", {Ext(77)}},     {"\x1B[D", {Ext(75)}},     {"\x1B[H", {Ext(71)}},
      {"\x1BOH", {Ext(71)}},     {"\x1B[1~", {Ext(71)}},    {"\x1B[7~", {Ext(71)}},
      {"\x1B[F", {Ext(79)}},     {"\x1B[4~", {Ext(79)}},    {"\x1B[5~", {Ext(73)}},
      {"\x1B[6~", {Ext(81)}},    {"\x1B[2~", {Ext(82)}},    {"\x1B[3~", {Ext(83)}},
      {"\x1B[1;2A", {Ext(72)}},  // Shift leaves the code as it is
      {"\x1B[1;5H", {Ext(119)}}, {"\x1B[1;5F", {Ext(117)}}, {"\x1B[5;5~", {Ext(132)}},
      {"\x1B[6;5~", {Ext(118)}}, {"\x1B[1;5D", {Ext(115)}}, {"\x1B[1;5C", {Ext(116)}},
      {"\x1BOd", {Ext(115)}},   // Ctrl-Left, rxvt
      {"\x1B[5^", {Ext(132)}},  // Ctrl-PgUp, rxvt
      {"\x1B[Z", {Ext(15)}},    // Shift-Tab
  });
}

TEST(KeyDecoder, AltWithLettersDigitsMinusAndEquals) {
  ExpectDecodes({
      {"\x1Bq", {Ext(16)}},
      {"\x1BQ", {Ext(16)}},
      {"\x1Bw", {Ext(17)}},
      {"\x1Bp", {Ext(25)}},
      {"\x1B"
       "a",
       {Ext(30)}},
      {"\x1Bl", {Ext(38)}},
      {"\x1Bz", {Ext(44)}},
      {"\x1Bm", {Ext(50)}},
      {"\x1B"
       "1",
       {Ext(120)}},
      {"\x1B"
       "9",
       {Ext(128)}},
      {"\x1B"
       "0",
       {Ext(129)}},
      {"\x1B-", {Ext(130)}},
      {"\x1B=", {Ext(131)}},
  });
}

TEST(KeyDecoder, KeysWithoutACodeAreTakenAndNotReported) {
  ExpectDecodes({
      {"\x1B,", {""}},       // Alt with punctuation
      {"\x1B\r", {""}},      // Alt-Enter
      {"\x1B\u00E4", {""}},  // Alt-ä
      {"\x1B[1;5A", {""}},   // Ctrl-Up
      {"\x1B[1;5B", {""}},   // Ctrl-Down
      {"\x1B[1;3A", {""}},   // Alt-Up
      {"\x1B[1;3H", {""}},   // Alt-Home
      {"\x1B[3;5~", {""}},   // Ctrl-Delete
      {"\x1B[E", {""}},      // the middle key of the numeric pad
      {"\x1BOE", {""}},
      {"\x1B[99~", {""}},  // unknown number
      {"\x1B[25~", {""}},
      {"\x1B[x", {""}},         // unknown final
      {"\x1B[<0;10;5M", {""}},  // a mouse report
      {"\x1B[?1;2c", {""}},     // a terminal's answer
      {"\x1B[[Z", {""}},
  });
}

TEST(KeyDecoder, KeysFollowingEachOther) {
  ExpectDecodes({
      {"a\x1B[Ab", {"a", Ext(72), "b"}},
      {"\x1B\x1B[A", {"\x1B", Ext(72)}},  // Escape, then Up
      {"\x1B\x1B", {"\x1B", "\x1B"}},
      {"\x1B[1\r", {"", "\r"}},      // a sequence broken off by a control byte
      {"\x1B[\x03", {"", "\x03"}},   // Alt-[ then Ctrl-C
      {"\x1BO\r", {Ext(24), "\r"}},  // Alt-O then Enter
      {"\x1BOP\x1BOQ\x1B[1;2R", {Ext(59), Ext(60), Ext(86)}},
      {"\u00E4\x1B[24~\u00DF", {"\x84", Ext(134), "\xE1"}},
  });
}

// What a pause (no further byte within the Escape timeout) makes of a held
// beginning.
TEST(KeyDecoder, ThePauseDecidesAHeldBeginning) {
  ExpectDecodes({
      {"\x1B", {"\x1B"}},    // a lone ESC is the Escape key
      {"\x1B[", {""}},       // Alt-[
      {"\x1BO", {Ext(24)}},  // Alt-O
      {"\x1B[1;", {""}},     // part of a sequence
      {"\x1B[[", {""}},
      {"\xC3", {""}},  // part of a character
      {"\x1B\xC3", {""}},
      {"x\x1B", {"x", "\x1B"}},
  });
}

TEST(KeyDecoder, WaitsForTheRestOfASplitKey) {
  struct Split {
    std::vector<std::string_view> pieces;
    std::string key;
  };
  const Split splits[] = {
      {{"\x1B", "[A"}, Ext(72)},    {{"\x1B", "[", "1", ";", "5", "C"}, Ext(116)},
      {{"\x1B[2", "4~"}, Ext(134)}, {{"\x1B", "O", "P"}, Ext(59)},
      {{"\x1B", "q"}, Ext(16)},     {{"\xC3", "\xA4"}, "\x84"},
      {{"\xE2\x82", "\xAC"}, ""},
  };
  for (const Split& split : splits) {
    KeyDecoder decoder;
    for (std::size_t i = 0; i + 1 < split.pieces.size(); ++i) {
      decoder.Feed(split.pieces[i]);
      EXPECT_FALSE(decoder.TakeKey(false).has_value()) << Hex({std::string(split.pieces[0])});
      EXPECT_TRUE(decoder.HoldsPartialKey());
    }
    decoder.Feed(split.pieces.back());
    EXPECT_FALSE(decoder.HoldsPartialKey());
    EXPECT_EQ(Hex({decoder.TakeKey(false).value_or("(none)")}), Hex({split.key}));
    EXPECT_TRUE(decoder.Empty());
  }
}

TEST(KeyDecoder, EscapeDecidedByThePauseLeavesLaterBytesAsKeysOfTheirOwn) {
  KeyDecoder decoder;
  decoder.Feed("\x1B");
  EXPECT_EQ(decoder.TakeKey(true), std::optional<std::string>("\x1B"));
  decoder.Feed("[A");
  EXPECT_EQ(decoder.TakeKey(false), std::optional<std::string>("["));
  EXPECT_EQ(decoder.TakeKey(false), std::optional<std::string>("A"));
  EXPECT_FALSE(decoder.TakeKey(false).has_value());
  EXPECT_FALSE(decoder.HoldsPartialKey());
}

TEST(KeyDecoder, RawBytesAndClearingHandOutOrDropWhatIsHeld) {
  KeyDecoder decoder;
  decoder.Feed("x\x1B[A\x1B");
  EXPECT_EQ(decoder.TakeKey(false), std::optional<std::string>("x"));
  EXPECT_EQ(decoder.TakeRawBytes(), "\x1B[A\x1B");
  EXPECT_TRUE(decoder.Empty());
  decoder.Feed("abc");
  decoder.Clear();
  EXPECT_TRUE(decoder.Empty());
  EXPECT_FALSE(decoder.TakeKey(true).has_value());
}

TEST(KeyDecoder, AnEndlessSequenceIsCutOff) {
  const std::string endless = "\x1B[" + std::string(100, '1');
  const Keys keys = DecodeAll(endless + "a");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "");
  EXPECT_EQ(keys.back(), "a");
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) EXPECT_TRUE(keys[i].empty() || keys[i] == "1");
}

}  // namespace
}  // namespace kal::platform
