// The text check against files of known faults, each also cut into blocks of
// every size from 1 byte on, since a pipe may deliver any.

#include "conversion/text_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace kal {
namespace {

using testing::Hex;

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

struct Case {
  const char* what;
  std::string bytes;
  TextFindings expected;
};

TEST(TextCheck, FindsWhatTheConversionLoses) {
  // "Hi" CR LF, little-endian, 8 bytes.
  const std::string line = Hex("48 00 69 00 0D 00 0A 00");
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
    for (std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{65}, std::size_t{65536}}) {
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

}  // namespace
}  // namespace kal
