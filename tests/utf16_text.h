#pragma once
// Input files as a user's editor saves them: UTF-16 text with its mark.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kal::testing {

/// UTF-16 bytes with mark of a text whose characters all lie in U+0001-U+00FF
/// (given as Latin-1 bytes), little-endian unless `bigEndian`.
inline std::string Utf16(std::string_view latin1, bool bigEndian = false) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : latin1) {
    if (bigEndian) bytes += '\0';
    bytes += c;
    if (!bigEndian) bytes += '\0';
  }
  return bytes;
}

/// UTF-16 bytes without mark of the units, little-endian unless `bigEndian`.
inline std::string Utf16Units(const std::vector<uint16_t>& units, bool bigEndian = false) {
  std::string bytes;
  for (const uint16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

}  // namespace kal::testing
