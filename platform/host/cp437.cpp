#include "platform/host/cp437.h"

#include <array>

namespace kal::platform {
namespace {

// The pictures the PC shows for the control codes 0-31.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// The glyph of DEL (127).
constexpr char32_t kHouse = U'\u2302';

// The characters of the codes 128-255.
constexpr std::array<char32_t, 128> kHighCharacters = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// ASCII stand-ins for the codes 0-31, one character each.
constexpr std::string_view kLowStandIns = " oo****.#o#mfdd*><|!PS_|^v><L-^v";
// ASCII stand-ins for the codes 128-255: letters without their marks, box
// drawing as + - | =, blocks as # _ | ".
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_||\""
    "asGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
// The lookups index these strings by code without a bounds check, so a character lost or added in
// a literal must stop the build.
static_assert(kLowStandIns.size() == 32 && kHighStandIns.size() == 128);

}  // namespace

char32_t GlyphOf(uint8_t code) {
  if (code < 32) return kLowGlyphs[code];
  // Tested before the ASCII range below, which would return 127 itself instead of its picture.
  if (code == 127) return kHouse;
  if (code < 128) return code;
  return kHighCharacters[code - 128];
}

char AsciiStandInOf(uint8_t code) {
  if (code < 32) return kLowStandIns[code];
  if (code == 127) return '^';
  if (code < 128) return static_cast<char>(code);
  return kHighStandIns[code - 128];
}

// Pictures of the control codes are not searched, so U+263A gives nothing although GlyphOf(1)
// shows it. U+00E4 is found at index 4 and gives 128 + 4 = 0x84.
std::optional<uint8_t> Cp437CodeOf(char32_t character) {
  if (character < 128) return static_cast<uint8_t>(character);
  for (std::size_t i = 0; i < kHighCharacters.size(); ++i) {
    if (kHighCharacters[i] == character) return static_cast<uint8_t>(128 + i);
  }
  return std::nullopt;
}

// The value decides the number of bytes: the lead byte takes the top bits and each following byte
// six more. U+2588 becomes E2 96 88. Surrogates and values past U+10FFFF are not checked for here,
// so the caller must not pass them.
void AppendUtf8(char32_t character, std::string& out) {
  const auto c = static_cast<uint32_t>(character);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Utf8Step DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) return {Utf8Step::kCharacter, lead, 1};
  std::size_t length = 0;
  uint32_t value = 0;
  uint32_t smallest = 0;  // below this the form is overlong
  // C0 and C1 could only start overlong forms, and leads from F5 up only values past U+10FFFF.
  // They fall through to invalid, as do stray continuation bytes 80-BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return {Utf8Step::kInvalid, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Reached only while the bytes so far fit the pattern: E2 96 alone is incomplete, but E2
    // followed by a letter is invalid. Length 0 means nothing was taken.
    if (i == bytes.size()) return {Utf8Step::kIncomplete, 0, 0};
    const auto next = static_cast<uint8_t>(bytes[i]);
    // Only the lead byte is taken, so decoding can resume at the very next byte and a character
    // that follows the broken sequence is not lost.
    if ((next & 0xC0) != 0x80) return {Utf8Step::kInvalid, 0, 1};
    value = (value << 6) | (next & 0x3Fu);
  }
  // These checks need the whole value: ED A0 80 decodes to 0xD800, a surrogate, yet ED A0 alone is
  // still reported as incomplete.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {Utf8Step::kInvalid, 0, 1};
  }
  return {Utf8Step::kCharacter, value, length};
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char byte : cp437) {
    // char may be signed; without the cast 0x84 would be negative and pass for ASCII in the test
    // below.
    const auto code = static_cast<uint8_t>(byte);
    // Control codes stay control codes in text; GlyphOf would turn a carriage return into a music
    // note.
    AppendUtf8(code < 128 ? char32_t{code} : GlyphOf(code), out);
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Step step = DecodeUtf8(utf8);
    // A sequence cut short at the end fails like a malformed one, and a single bad character
    // discards the whole result.
    if (step.kind != Utf8Step::kCharacter) return std::nullopt;
    const std::optional<uint8_t> code = Cp437CodeOf(step.character);
    if (!code) return std::nullopt;
    out += static_cast<char>(*code);
    utf8.remove_prefix(step.length);
  }
  return out;
}

}  // namespace kal::platform
