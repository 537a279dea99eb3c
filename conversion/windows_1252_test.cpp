// The conversion for code page 1252 on files of known edges, each also cut
// into blocks of many sizes, since a pipe may deliver any and a character, a
// surrogate pair or a CR LF may lie across two blocks. It stands on the
// standard library alone, and the Windows tests run it too.

#include "conversion/windows_1252.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::Utf16Units;

// The bytes of hex pairs ("FF FE 41 00"); the Windows tests run this file too.
std::string Hex(const std::string& pairs) {
  std::istringstream in(pairs);
  std::string bytes;
  // Tokens are split at white space, so "FF FE" gives two bytes. std::stoi throws on a token that
  // does not start as a hex number, and the cast keeps only the low eight bits of a larger one.
  for (std::string pair; in >> pair;) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  return bytes;
}

// The bytes as hex pairs, so that a difference shows where it is.
std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // Where char is signed, 0xFC would be -4 and its shift a negative index; as unsigned it gives
    // the digits 15 and 12, "FC ".
    const auto byte = static_cast<unsigned char>(c);
    text += {kDigits[byte >> 4], kDigits[byte & 15], ' '};
  }
  return text;
}

struct Converted {
  std::string bytes;
  uint64_t lines;
  TextFindings findings;
};

// Feeds the input in pieces of `block` bytes, the last one possibly shorter: 5 bytes in blocks of
// 2 go in as 2, 2 and 1. `block` must not be 0, or the loop would not advance. An empty input
// reaches only Finish.
Converted Convert(const std::string& input, std::size_t block) {
  Windows1252Conversion conversion;
  // A conversion started over behaves as a new one.
  conversion.Convert("\xFF\xFE\x3D\xD8");
  // The bytes above are a little-endian mark and the lone high surrogate D83D. Anything Restart
  // kept of them, be it the byte order, the half pair or the finding, would show in the results of
  // the real input.
  conversion.Finish();
  conversion.Restart();
  Converted out;
  for (std::size_t at = 0; at < input.size(); at += block)
    out.bytes += conversion.Convert(std::string_view(input).substr(at, block));
  // Only here is it known that no byte follows, so a half character or half pair at the end can
  // become its '?' now. Lines and findings are read afterwards for the same reason.
  out.bytes += conversion.Finish();
  out.lines = conversion.Lines();
  out.findings = conversion.Findings();
  return out;
}

// `bytes` `times` over, so that the runs of sixteen units are taken too.
std::string Repeated(const std::string& bytes, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += bytes;
  return all;
}

TEST(Windows1252Conversion, WritesWhatWindowsWritesWithCrLfLineEnds) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
    // An open last line counts, so "Hi\r\n!" has 2 lines, while an empty file has 0. A dropped
    // U+0000 after the last line end opens no new line.
    uint64_t lines;
    TextFindings found;
  };
  // "Hi" CR LF, little-endian.
  const std::string line = Hex("48 00 69 00 0D 00 0A 00");
  // Eight units, so the five repeats below make 40 and fill more than two runs of sixteen.
  const std::string word = Hex("47 00 72 00 FC 00 DF 00 65 00 09 00 31 00 2E 00");  // Grüße\t1.
  // The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. In the unpaired case a U+0000
  // lies between the same halves: it is dropped, yet it keeps them from pairing, so each gets its
  // own '?'. The single-byte strings are given their lengths, 13 and 17, because the NUL inside
  // would otherwise end them.
  const Case cases[] = {
      {"an empty file", "", "", 0, {}},
      {"only the mark", Hex("FF FE"), "", 0, {}},
      {"German text with mark",
       Hex("FF FE") + Repeated(word, 5) + Hex("0D 00 0A 00"),
       Repeated("Gr\xFC\xDF"
                "e\t1.",
                5) +
           "\r\n",
       1,
       {}},
      {"big-endian with mark", Hex("FE FF 00 48 00 69 00 0D 00 0A 00 21"), "Hi\r\n!", 2, {}},
      {"little-endian without mark", Repeated(line, 3), "Hi\r\nHi\r\nHi\r\n", 3, {}},
      {"big-endian without mark", Hex("00 41 00 0D"), "A\r\n", 1, {}},
      {"the named characters",
       Hex("FF FE AC 20 1A 20 1E 20 26 20 1C 20 1D 20 13 20 14 20"),
       Hex("80 82 84 85 93 94 96 97"),
       1,
       {}},
      {"the five unassigned bytes stand for their C1 controls",
       Hex("FF FE 81 00 8D 00 8F 00 90 00 9D 00"),
       Hex("81 8D 8F 90 9D"),
       1,
       {}},
      {"other C1 controls are missing",
       Hex("FF FE 80 00 41 00 9F 00"),
       "?A?",
       1,
       {.missingFrom1252 = 2, .firstMissing = 0x80, .firstMissingLine = 1}},
      {"lone LF and lone CR ends become CR LF, a last line stays open",
       Hex("FF FE 61 00 0A 00 62 00 0D 00 63 00 0D 00 0A 00 64 00"),
       "a\r\nb\r\nc\r\nd",
       4,
       {}},
      {"LF CR is two line ends", Hex("FF FE 61 00 0A 00 0D 00 62 00"), "a\r\n\r\nb", 3, {}},
      {"empty lines are kept", Hex("FF FE 0D 00 0A 00 0D 00 0A 00"), "\r\n\r\n", 2, {}},
      {"U+0000 is dropped, also between CR and LF",
       Hex("FF FE 00 00 61 00 0D 00 00 00 0A 00 00 00"),
       "a\r\n",
       1,
       {}},
      {"a surrogate pair is one '?'",
       Hex("FF FE 41 00 0D 00 0A 00 3D D8 00 DE 42 00"),
       "A\r\n?B",
       2,
       {.missingFrom1252 = 1, .firstMissing = 0x1F600, .firstMissingLine = 2}},
      {"unpaired surrogates are one '?' each",
       Hex("FF FE 00 DE 41 00 3D D8 42 00 3D D8 00 00 00 DE 3D D8"),
       "?A?B???",
       1,
       {.missingFrom1252 = 5, .firstMissing = 0xDE00, .firstMissingLine = 1}},
      {"what the code page lacks, in line 3",
       Hex("FF FE 0D 00 0D 00 31 04 00 01 FF FE 0D 01"),
       "\r\n\r\n????",
       3,
       {.missingFrom1252 = 4, .firstMissing = 0x0431, .firstMissingLine = 3}},
      {"Latin letters of the code page beyond U+00FF",
       Hex("FF FE 52 01 53 01 60 01 61 01 78 01 7D 01 7E 01 92 01 C6 02 DC 02"),
       Hex("8C 9C 8A 9A 9F 8E 9E 83 88 98"),
       1,
       {}},
      {"an end mark byte in a character", Hex("FF FE 41 00 1A 20 42 00"), Hex("41 82 42"), 1, {}},
      {"a last byte that is half a character",
       Hex("FF FE 41 00 42"),
       "A?",
       1,
       {.missingFrom1252 = 1, .firstMissing = 0xFFFD, .firstMissingLine = 1}},
      {"a file of one byte is not UTF-16", "A", "A", 1, {.notUtf16 = true}},
      {"a file of a lone LF byte", "\n", "\r\n", 1, {.notUtf16 = true}},
      {"single-byte text gets CR LF ends and keeps NUL bytes",
       std::string("ab\ncd\r\n\0e\rf\n\r", 13),
       std::string("ab\r\ncd\r\n\0e\r\nf\r\n\r\n", 17),
       5,
       {.notUtf16 = true}},
      {"two NUL bytes first are not UTF-16",
       Hex("00 00 41 00"),
       Hex("00 00 41 00"),
       1,
       {.notUtf16 = true}},
  };
  for (const Case& c : cases) {
    // Blocks of 1 cut every unit, blocks of 2 keep units whole but part pairs and CR LF, and the
    // other odd sizes move the cut from block to block. Of the sizes below 65536 only 33 has room
    // for sixteen units, and 65536 takes each input whole.
    for (const std::size_t block : {1u, 2u, 3u, 5u, 16u, 33u, 65536u}) {
      SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
      const Converted got = Convert(c.input, block);
      EXPECT_EQ(HexOf(got.bytes), HexOf(c.output));
      EXPECT_EQ(got.lines, c.lines);
      // Expected even for the empty file, where nothing is converted.
      EXPECT_TRUE(got.findings.windows1252);
      EXPECT_EQ(got.findings.notUtf16, c.found.notUtf16);
      EXPECT_EQ(got.findings.missingFrom1252, c.found.missingFrom1252);
      EXPECT_EQ(got.findings.firstMissing, c.found.firstMissing);
      EXPECT_EQ(got.findings.firstMissingLine, c.found.firstMissingLine);
      // Text that is not UTF-16 does not count as changed by itself. RunStatus in the filter turns
      // this answer into exit status 3.
      EXPECT_EQ(got.findings.AnyCharacterChanged(), c.found.missingFrom1252 != 0);
      // These two stay unset even for U+20AC and for lone LF ends, which other cases here contain.
      EXPECT_EQ(got.findings.beyondLatin1, 0u);
      EXPECT_FALSE(got.findings.lfOnlyLineEnds);
    }
  }
}

// Long text, most of it taken sixteen units at a time: each kind of unit
// that leaves that path at every position of a run, in both byte orders.
TEST(Windows1252Conversion, TakesEveryUnitAtEveryPositionOfARun) {
  // The literal is split because "\xDFe" would be read as one longer hex escape.
  const std::string plain = Repeated(
      "Stra\xDF"
      "e ",
      8);  // 56 bytes of Latin-1
  struct Unit {
    uint16_t unit;
    std::string out;
  };
  // 0x85 is '?' although byte 85 exists in the code page, since that byte belongs to U+2026. 0x1F
  // is a control that passes unchanged.
  const Unit units[] = {{0x0D, "\r\n"},   {0x0A, "\r\n"}, {0x09, "\t"}, {0x00, ""},
                        {0x20AC, "\x80"}, {0x0100, "?"},  {0x85, "?"},  {0x1F, "\x1F"}};
  for (const bool big : {false, true}) {
    for (const Unit& u : units) {
      // Positions 0 to 39 reach every place in the first two runs of sixteen and part of a third.
      // `at` must not exceed the 56 bytes of `plain`.
      for (std::size_t at = 0; at < 40; ++at) {
        SCOPED_TRACE(::testing::Message() << std::hex << u.unit << " at " << at << " big " << big);
        const std::string latin1 = plain.substr(0, at);
        std::vector<uint16_t> text;
        // Without the cast a signed 0xDF would widen to the unit 0xFFDF.
        for (const char c : latin1) text.push_back(static_cast<unsigned char>(c));
        text.push_back(u.unit);
        for (const char c : plain) text.push_back(static_cast<unsigned char>(c));
        const std::string input = (big ? Hex("FE FF") : Hex("FF FE")) + Utf16Units(text, big);
        // The text around the unit keeps its byte values, so at position 4 a CR gives "Stra", CR
        // LF and then all of `plain`.
        const std::string expected = latin1 + u.out + plain;
        EXPECT_EQ(HexOf(Convert(input, 65536).bytes), HexOf(expected));
      }
    }
  }
}

// Zero means that the code page has no byte for the character, so U+0000 gives the same answer as
// a missing one. CR and LF map to themselves here; joining and completing line ends is left to the
// conversion.
TEST(Windows1252Byte, IsWindowsTableForTheNamedCharacters) {
  const std::pair<char32_t, uint8_t> named[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x201E, 0x84}, {0x2026, 0x85}, {0x201C, 0x93},
      {0x201D, 0x94}, {0x2013, 0x96}, {0x2014, 0x97}, {0x0081, 0x81}, {0x008D, 0x8D},
      {0x008F, 0x8F}, {0x0090, 0x90}, {0x009D, 0x9D}, {0x00E4, 0xE4}, {0x000D, 0x0D},
      {0x000A, 0x0A}, {0x0041, 0x41}, {0x0080, 0},    {0x0100, 0},    {0x1F600, 0},
      {0xFFFD, 0},    {0xD800, 0},    {0x0000, 0}};
  for (const auto& [character, byte] : named) {
    EXPECT_EQ(Windows1252Byte(character), byte) << std::hex << static_cast<unsigned>(character);
  }
}

}  // namespace
}  // namespace kal
