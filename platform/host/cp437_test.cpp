#include "platform/host/cp437.h"

#include <gtest/gtest.h>

namespace kal::platform {
namespace {

TEST(Cp437, EveryCodeSurvivesTheTripThroughUtf8) {
  // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    const std::optional<std::string> back = Utf8ToCp437(Cp437ToUtf8(byte));
    ASSERT_TRUE(back.has_value()) << "code " << code;
    EXPECT_EQ(*back, byte) << "code " << code;
  }
}

TEST(Cp437, CodesHaveTheirCharactersGlyphsAndStandIns) {
  struct Case {
    uint8_t code;
    std::string_view utf8;   // as text (Cp437ToUtf8)
    std::string_view glyph;  // as shown on the screen
    char standIn;
  };
  // The entry for code 0 states its length, since a view made from the plain literal would stop at
  // the NUL and be empty.
  const Case cases[] = {
      {'A', "A", "A", 'A'},
      {0x84, "\u00E4", "\u00E4", 'a'},  // ä
      {0x94, "\u00F6", "\u00F6", 'o'},  // ö
      {0x81, "\u00FC", "\u00FC", 'u'},  // ü
      {0x8E, "\u00C4", "\u00C4", 'A'},  // Ä
      {0x99, "\u00D6", "\u00D6", 'O'},  // Ö
      {0x9A, "\u00DC", "\u00DC", 'U'},  // Ü
      {0xE1, "\u00DF", "\u00DF", 's'},  // ß
      {0xDB, "\u2588", "\u2588", '#'},  // █
      {0xDF, "\u2580", "\u2580", '"'},  // ▀
      {0xDC, "\u2584", "\u2584", '_'},  // ▄
      {0xC9, "\u2554", "\u2554", '+'},  // ╔
      {0xCD, "\u2550", "\u2550", '='},  // ═
      {0xC4, "\u2500", "\u2500", '-'},  // ─
      {0xB3, "\u2502", "\u2502", '|'},  // │
      {0xB0, "\u2591", "\u2591", ':'},  // ░
      {0xFF, "\u00A0", "\u00A0", ' '},  // no-break space
      {0x01, "\x01", "\u263A", 'o'},    // control codes are text as such, pictures on the screen
      {0x0D, "\r", "\u266A", 'd'},
      {0x00, std::string_view("\0", 1), " ", ' '},
      {0x7F, "\x7F", "\u2302", '^'},
  };
  for (const Case& c : cases) {
    // Names the code in a failure message, as the checks below do not print it themselves.
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.code))), c.utf8);
    std::string glyph;
    AppendUtf8(GlyphOf(c.code), glyph);
    EXPECT_EQ(glyph, c.glyph);
    EXPECT_EQ(AsciiStandInOf(c.code), c.standIn);
  }
}

TEST(Cp437, EveryStandInIsPrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    const char standIn = AsciiStandInOf(static_cast<uint8_t>(code));
    // Where char is signed a byte above 127 is negative and fails the first bound; where it is
    // unsigned it fails the second.
    EXPECT_TRUE(standIn >= 0x20 && standIn < 0x7F) << "code " << code;
  }
}

TEST(Cp437, Utf8WithoutACodeOrMalformedGivesNothing) {
  const std::string_view cases[] = {
      "\u20AC",              // € has no code
      "Stra\u00DFe \u263A",  // ☺ is a picture, not a text character
      "\xC3",                // cut short
      "\xC0\x80",            // overlong NUL
      "\xED\xA0\x80",        // a surrogate
      "\xF4\x90\x80\x80",    // past U+10FFFF
      "a\xFF",
  };
  // The refusals come from two places: the first two cases decode well but Cp437CodeOf finds no
  // code, while the rest already fail in DecodeUtf8.
  for (const std::string_view utf8 : cases) {
    EXPECT_FALSE(Utf8ToCp437(utf8).has_value()) << utf8;
  }
  // The expected literal is split because the `e` after \xE1 would otherwise be read as another
  // hex digit of the escape.
  EXPECT_EQ(Utf8ToCp437("Gr\u00F6\u00DFe.TXT"), std::optional<std::string>("Gr\x94\xE1"
                                                                           "e.TXT"));
  EXPECT_EQ(Utf8ToCp437(""), std::optional<std::string>(""));
}

TEST(Cp437, DecodesUtf8StepByStep) {
  struct Case {
    std::string_view bytes;
    Utf8Step::Kind kind;
    char32_t character;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", Utf8Step::kCharacter, U'a', 1},
      {"\u00E4x", Utf8Step::kCharacter, U'\u00E4', 2},
      {"\u2588", Utf8Step::kCharacter, U'\u2588', 3},
      {"\U0001F600", Utf8Step::kCharacter, U'\U0001F600', 4},
      {"\xE2\x96", Utf8Step::kIncomplete, 0, 0},
      {"\xE2x", Utf8Step::kInvalid, 0, 1},
      {"\x80", Utf8Step::kInvalid, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Step step = DecodeUtf8(c.bytes);
    EXPECT_EQ(step.kind, c.kind) << c.bytes;
    // The character has a meaning only for a decoded one; the length is checked for all three
    // kinds, as it tells a caller how far to advance.
    if (c.kind == Utf8Step::kCharacter) {
      EXPECT_EQ(step.character, c.character) << c.bytes;
    }
    EXPECT_EQ(step.length, c.length) << c.bytes;
  }
}

}  // namespace
}  // namespace kal::platform
