// The conversion for code page 1252 against the system's own:
// WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS) with '?' for what the code
// page lacks, on every character and on random text.

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "conversion/windows_1252.h"

namespace kal {
namespace {

constexpr UINT kCodePage = 1252;

// What the system writes for the units, and whether it used '?' for any.
std::string SystemBytes(const std::vector<wchar_t>& units, bool* usedDefault = nullptr) {
  BOOL used = FALSE;
  const int length = static_cast<int>(units.size());
  const int size = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units.data(), length,
                                       nullptr, 0, "?", &used);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units.data(), length, bytes.data(), size,
                      "?", &used);
  if (usedDefault != nullptr) *usedDefault = used != FALSE;
  return bytes;
}

// What the conversion writes for the units, as a file of UTF-16 text with
// its mark; and how many characters it wrote as '?'.
std::string OwnBytes(const std::vector<wchar_t>& units, uint64_t* missing = nullptr) {
  std::string file = "\xFF\xFE";
  for (const wchar_t unit : units) {
    file += static_cast<char>(unit & 0xFF);
    file += static_cast<char>(unit >> 8);
  }
  Windows1252Conversion conversion;
  std::string bytes(conversion.Convert(file));
  bytes += conversion.Finish();
  if (missing != nullptr) *missing = conversion.Findings().missingFrom1252;
  return bytes;
}

// The line ends and U+0000, which the conversion changes on purpose, are
// left out.
bool Compared(uint32_t unit) { return unit != 0 && unit != 0x0A && unit != 0x0D; }

TEST(Windows1252AgainstTheSystem, EveryCharacterIsTheSystemsByte) {
  std::vector<wchar_t> all;
  for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    if (!Compared(unit)) continue;
    const std::vector<wchar_t> one{static_cast<wchar_t>(unit)};
    bool usedDefault = false;
    const std::string system = SystemBytes(one, &usedDefault);
    ASSERT_EQ(OwnBytes(one), system) << std::hex << unit;
    EXPECT_EQ(Windows1252Byte(unit) == 0, usedDefault) << std::hex << unit;
    all.push_back(static_cast<wchar_t>(unit));
  }
  uint64_t missing = 0;
  EXPECT_EQ(OwnBytes(all, &missing), SystemBytes(all));
  // Each byte but NUL, LF and CR is that of one character compared.
  EXPECT_EQ(missing, all.size() - 253);
}

TEST(Windows1252AgainstTheSystem, RandomTextIsTheSystemsBytes) {
  std::mt19937 random(1252);
  const auto below = [&](uint32_t n) {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<wchar_t> units;
    for (uint32_t n = below(400); n > 0; --n) {
      const uint32_t kind = below(10);
      uint32_t unit = kind < 5   ? 0x20 + below(0x60)
                      : kind < 7 ? 0x80 + below(0x80)
                      : kind < 8 ? 0x2000 + below(0x200)
                      : kind < 9 ? 0xD800 + below(0x800)
                                 : below(0x10000);
      if (!Compared(unit)) unit = 0x20;
      // No surrogate pair: see below.
      if (unit >= 0xDC00 && unit <= 0xDFFF && !units.empty() && units.back() >= 0xD800 &&
          units.back() <= 0xDBFF)
        unit = 0x20;
      units.push_back(static_cast<wchar_t>(unit));
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(OwnBytes(units), SystemBytes(units));
  }
}

// A surrogate pair is one character, which the code page lacks: one '?'.
// Wine writes a '?' for each half; both halves are missing from the code page.
TEST(Windows1252AgainstTheSystem, ASurrogatePairIsOneMissingCharacter) {
  const std::vector<std::vector<wchar_t>> pairs = {
      {0xD83D, 0xDE00}, {0xD800, 0xDC00}, {0xDBFF, 0xDFFF}, {0xD83D, 0xDCB6}};
  for (const std::vector<wchar_t>& pair : pairs) {
    uint64_t missing = 0;
    EXPECT_EQ(OwnBytes(pair, &missing), "?");
    EXPECT_EQ(missing, 1u);
    const std::string system = SystemBytes(pair);
    EXPECT_FALSE(system.empty());
    EXPECT_EQ(system.find_first_not_of('?'), std::string::npos) << system;
  }
}

}  // namespace
}  // namespace kal
