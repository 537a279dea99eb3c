#pragma once
// Code page 437: the PC's character set. Each code has a glyph (what the
// screen shows for it, control codes included), a Unicode character, and a
// close ASCII stand-in for terminals that cannot show the glyph; text
// converts between the code page and UTF-8 by the same table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kal::platform {

/// The Unicode character of the glyph the PC screen shows for `code`: the
/// pictures for 1-31 and 127 (☺ ♥ → ⌂ ...), a blank for 0.
char32_t GlyphOf(uint8_t code);

/// A printable ASCII character close to the glyph of `code` (█ '#', ä 'a',
/// box drawing '+', '-', '|'); ASCII letters, digits and signs are themselves.
char AsciiStandInOf(uint8_t code);

/// The code page 437 code of the Unicode character `character` as text: ASCII
/// as itself, the upper half (128-255) by its glyph; nothing for any other.
std::optional<uint8_t> Cp437CodeOf(char32_t character);

/// `character` as UTF-8 bytes appended to `out`.
void AppendUtf8(char32_t character, std::string& out);

/// The outcome of decoding the UTF-8 character at the start of some bytes.
struct Utf8Step {
  enum Kind { kCharacter, kIncomplete, kInvalid } kind;
  char32_t character = 0;  ///< for kCharacter
  std::size_t length = 0;  ///< bytes taken: the character's, or 1 for kInvalid
};

/// Decodes the UTF-8 character at the start of `bytes` (not empty). Overlong
/// forms, surrogates and values past U+10FFFF are invalid; a sequence cut
/// short by the end of `bytes` is incomplete.
Utf8Step DecodeUtf8(std::string_view bytes);

/// Code page 437 bytes as UTF-8, and UTF-8 as code page 437 (nothing when a
/// character has no code page 437 code).
std::string Cp437ToUtf8(std::string_view cp437);
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

}  // namespace kal::platform
