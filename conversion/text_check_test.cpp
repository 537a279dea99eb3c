// The text check against files of known faults, each also cut into blocks of
// every size from 1 byte on, since a pipe may deliver any.

#include "conversion/text_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/utf16_text.h"

namespace kal {
namespace {

using testing::Hex;
using testing::Utf16Units;

// Runs one text through a fresh TextCheck in pieces of `block` bytes, which is how the tests here
// get their findings. The last piece may be shorter, since substr stops at the end: 8 bytes in
// blocks of 3 go in as 3, 3 and 2. `block` must not be 0, or the loop would never advance; empty
// `bytes` mean that Look is not called at all.
TextFindings Check(const std::string& bytes, std::size_t block) {
  TextCheck check;
  for (std::size_t at = 0; at < bytes.size(); at += block)
    check.Look(std::string_view(bytes).substr(at, block));
  return check.Findings();
}

// `bytes` `times` over, so that the runs of many units are taken as well as
// single units.
std::string Repeated(const std::string& bytes, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += bytes;
  return all;
}

// One row of the table below. Fields that `expected` does not name keep their defaults, so `{}`
// stands for a text with nothing to report.
struct Case {
  const char* what;
  std::string bytes;
  TextFindings expected;
};

TEST(TextCheck, FindsWhatTheConversionLoses) {
  // "Hi" CR LF, little-endian, 8 bytes.
  const std::string line = Hex("48 00 69 00 0D 00 0A 00");
  // The same four units as `line` with the two bytes of each swapped.
  const std::string bigLine = Hex("00 48 00 69 00 0D 00 0A");
  const Case cases[] = {
      {"clean little-endian text with mark", Hex("FF FE") + Repeated(line, 40), {}},
      {"clean big-endian text with mark", Hex("FE FF") + Repeated(bigLine, 40), {}},
      {"clean text without mark", Repeated(line, 40), {}},
      {"an empty file", "", {}},
      {"euro sign in line 4 of 40",
       Hex("FF FE") + Repeated(line, 3) + Hex("AC 20 0D 00 0A 00") + Repeated(line, 36) +
           Hex("00 01"),
       {.beyondLatin1 = 2, .firstBeyond = 0x20AC, .firstBeyondLine = 4}},
      {"big-endian euro sign in line 2",
       Hex("FE FF") + bigLine + Hex("20 AC 00 0D 00 0A"),
       {.beyondLatin1 = 1, .firstBeyond = 0x20AC, .firstBeyondLine = 2}},
      {"a character whose low byte is NUL (U+2000)",
       Repeated(line, 33) + Hex("00 20"),
       {.beyondLatin1 = 1, .firstBeyond = 0x2000, .firstBeyondLine = 34}},
      {"a surrogate pair is one character",
       Hex("FF FE 3D D8 00 DE 41 00 3D D8 00 DE"),
       {.beyondLatin1 = 2, .firstBeyond = 0x1F600, .firstBeyondLine = 1}},
      {"lines counted at CR alone too",
       Hex("FF FE 41 00 0D 00 42 00 0D 00 0D 01"),
       {.beyondLatin1 = 1, .firstBeyond = 0x010D, .firstBeyondLine = 3}},
      {"LF-only line ends",
       Hex("FF FE") + Repeated(Hex("48 00 69 00 0A 00"), 30),
       {.lfOnlyLineEnds = true}},
      {"one LF-only end among CR LF ends",
       Repeated(line, 20) + Hex("41 00 0A 00") + Repeated(line, 20),
       {.lfOnlyLineEnds = true}},
      {"single-byte text", "Hi\r\n!\r\n", {.notUtf16 = true}},
      {"single-byte text with LF ends", Repeated("Hi\n", 50), {.notUtf16 = true}},
      {"a file of one byte", "A", {.notUtf16 = true}},
      {"NUL bytes first", Hex("00 00 41 00"), {.notUtf16 = true}},
  };
  for (const Case& c : cases) {
    // Sizes 1, 3 and 65 put block borders inside units and between the halves of a surrogate pair;
    // 64 keeps units whole, and 65536 takes each of these texts in one block.
    for (std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{65}, std::size_t{65536}}) {
      // The expectations below do not stop the loops, so a failure needs the case and block size
      // named with it.
      SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
      const TextFindings found = Check(c.bytes, block);
      EXPECT_EQ(found.notUtf16, c.expected.notUtf16);
      EXPECT_EQ(found.beyondLatin1, c.expected.beyondLatin1);
      EXPECT_EQ(found.firstBeyond, c.expected.firstBeyond);
      EXPECT_EQ(found.firstBeyondLine, c.expected.firstBeyondLine);
      EXPECT_EQ(found.lfOnlyLineEnds, c.expected.lfOnlyLineEnds);
    }
  }
}

// `count` lines of German-like text, each ended by `end` (CR LF by default).
std::vector<uint16_t> TextLines(int count, std::vector<uint16_t> end = {0x0D, 0x0A}) {
  std::vector<uint16_t> units;
  for (int line = 0; line < count; ++line) {
    // Seven units, none above U+00FF, so the lines add nothing to the count of characters beyond
    // Latin-1; the tab is the one control among them.
    for (const int unit : {0x47, 0x72, 0xFC, 0xDF, 0x65, 0x09, 0x31})
      units.push_back(static_cast<uint16_t>(unit));
    // Line lengths grow from 7 to 56 units before the end and then start over, so line ends fall
    // at shifting offsets instead of at one fixed alignment.
    for (int dot = 0; dot < line % 50; ++dot) units.push_back(0x2E);
    units.insert(units.end(), end.begin(), end.end());
  }
  return units;
}

// Lets the cases below be written as sums of pieces. `first` is a copy, so appending to it leaves
// the caller's vector as it was.
std::vector<uint16_t> operator+(std::vector<uint16_t> first, const std::vector<uint16_t>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Long texts, where most units are taken many at a time: what is found deep
// inside, in both byte orders, and what follows the first finding.
TEST(TextCheck, FindsTheSameDeepInLongText) {
  const std::vector<uint16_t> euro = {0x20AC}, pair = {0xD83D, 0xDE00}, lfEnd = {0x41, 0x0A};
  // Holds units rather than bytes, so that each case can be laid out in both byte orders.
  struct LongCase {
    const char* what;
    std::vector<uint16_t> units;
    TextFindings expected;
  };
  const LongCase cases[] = {
      {"clean", TextLines(3000), {}},
      {"a euro sign in line 2001",
       TextLines(2000) + euro + TextLines(1000),
       {.beyondLatin1 = 1, .firstBeyond = 0x20AC, .firstBeyondLine = 2001}},
      {"lines ended by CR alone",
       TextLines(1500, {0x0D}) + euro,
       {.beyondLatin1 = 1, .firstBeyond = 0x20AC, .firstBeyondLine = 1501}},
      {"an LF-only end is a line end before the first finding",
       TextLines(1200) + lfEnd + TextLines(800) + euro,
       {.beyondLatin1 = 1, .firstBeyond = 0x20AC, .firstBeyondLine = 2002, .lfOnlyLineEnds = true}},
      {"characters counted after the first, LF-only ends found after it",
       TextLines(10) + euro + TextLines(1000) + euro + pair + TextLines(1000) + lfEnd +
           TextLines(1000) + euro + pair + euro + TextLines(500),
       {.beyondLatin1 = 6, .firstBeyond = 0x20AC, .firstBeyondLine = 11, .lfOnlyLineEnds = true}},
      {"a first character of a surrogate pair deep inside",
       TextLines(900) + pair + TextLines(900) + euro,
       {.beyondLatin1 = 2, .firstBeyond = 0x1F600, .firstBeyondLine = 901}},
      {"a pair split by a CR unit of U+xx0D",
       TextLines(700) + std::vector<uint16_t>{0x010D, 0x0A0D} + TextLines(700),
       {.beyondLatin1 = 2, .firstBeyond = 0x010D, .firstBeyondLine = 701}},
  };
  for (const LongCase& c : cases) {
    for (const bool big : {false, true}) {
      const std::string bytes = (big ? Hex("FE FF") : Hex("FF FE")) + Utf16Units(c.units, big);
      // Blocks of 1 never hold a whole unit, 511 is odd so that borders keep changing between
      // whole and split units, and 65536 leaves long runs uncut.
      for (std::size_t block : {std::size_t{1}, std::size_t{511}, std::size_t{65536}}) {
        SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian") +
                     ", blocks of " + std::to_string(block));
        const TextFindings found = Check(bytes, block);
        EXPECT_EQ(found.beyondLatin1, c.expected.beyondLatin1);
        EXPECT_EQ(found.firstBeyond, c.expected.firstBeyond);
        EXPECT_EQ(found.firstBeyondLine, c.expected.firstBeyondLine);
        EXPECT_EQ(found.lfOnlyLineEnds, c.expected.lfOnlyLineEnds);
        // Each text starts with a byte-order mark, which settles the layout whatever units follow.
        EXPECT_FALSE(found.notUtf16);
      }
    }
  }
}

// Random text of units that sit at the edges of what is counted: blocks of
// one byte, taken a unit at a time, find what large blocks find.
TEST(TextCheck, LargeBlocksFindWhatSingleBytesFind) {
  // Units on both sides of a limit (U+00FF and U+0100, 0xDBFF and 0xDC00), and units that carry 0A
  // or 0D in just one of their bytes. The draw below takes `random() % 16`, which must match the
  // number of entries.
  const uint16_t alphabet[] = {0x41,   0x0D,   0x0A,   0x09,   0xE9,   0x20AC, 0xD83D, 0xDE00,
                               0x0A41, 0x0D01, 0x0DFF, 0xFF0A, 0xDBFF, 0xDC00, 0x00FF, 0x0100};
  // A fixed seed gives the same texts in each run, so a failure can be repeated from its text
  // number.
  std::mt19937 random(20240611);
  for (int text = 0; text < 40; ++text) {
    // Mostly plain letters with line ends, so that long runs occur, and now
    // and then one of the others.
    std::vector<uint16_t> units;
    // From 1 to 8 draws in 1000 go to the alphabet, about 6 to 48 in a text of 6000 draws.
    const int rare = 1 + text % 8;
    for (int i = 0; i < 6000; ++i) {
      // With `rare` at 8, picks below 992 give plain units: a CR for multiples of 40, otherwise
      // 0x61. The rest draw from the alphabet.
      const auto pick = static_cast<unsigned>(random() % 1000);
      units.push_back(pick < 1000u - static_cast<unsigned>(rare) ? (pick % 40 == 0 ? 0x0D : 0x61)
                                                                 : alphabet[random() % 16]);
      // Three CRs in four get an LF at once; the others mostly stay line ends by themselves.
      if (units.back() == 0x0D && random() % 4 != 0) units.push_back(0x0A);
    }
    const bool big = text % 2 != 0;
    const std::string bytes = (big ? Hex("FE FF") : Hex("FF FE")) + Utf16Units(units, big);
    // The single-byte run is the reference, so this test shows agreement between block sizes,
    // while the tables above hold the known results.
    const TextFindings single = Check(bytes, 1);
    for (std::size_t block : {std::size_t{777}, std::size_t{65536}}) {
      SCOPED_TRACE("text " + std::to_string(text) + ", blocks of " + std::to_string(block));
      const TextFindings found = Check(bytes, block);
      EXPECT_EQ(found.beyondLatin1, single.beyondLatin1);
      EXPECT_EQ(found.firstBeyond, single.firstBeyond);
      EXPECT_EQ(found.firstBeyondLine, single.firstBeyondLine);
      EXPECT_EQ(found.lfOnlyLineEnds, single.lfOnlyLineEnds);
    }
  }
}

}  // namespace
}  // namespace kal
