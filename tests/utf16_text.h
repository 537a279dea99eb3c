#pragma once
// Input files as a user's editor saves them: UTF-16 text with its mark.

#include <string>
#include <string_view>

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

}  // namespace kal::testing
