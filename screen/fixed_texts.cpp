#include "screen/fixed_texts.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kal {
namespace {

// The banner as it looks, each half block standing for one pixel row, so the
// four text rows draw letters eight pixels high.
constexpr std::string_view kBannerPicture[kBannerRowCount] = {
    " █  █ ▄▀▀▄ █    █▄ ▄█ ▀█▀ █▀▀▄ ▄▀▀▄ █▄ █ ",
    " █▄▀  █  █ █    █ █ █  █  █▄▄▀ █  █ █▀▄█ ",
    " █▀▄  █▀▀█ █    █   █  █  █▀▄  █  █ █ ▀█ ",
    " █  █ █  █ █▄▄▄ █   █ ▄█▄ █  █ ▀▄▄▀ █  █ ",
};

using BannerLine = std::array<char, kBannerWidth>;

// Stops a compile-time evaluation when `holds` is false.
constexpr void Require(bool holds, const char* problem) {
  if (!holds) throw problem;
}

// The code page 437 code of the picture character at the start of `utf8`
// (a blank or one of the three block glyphs, U+2580, U+2584 and U+2588, which
// are E2 96 xx in UTF-8), and the number of bytes it takes.
constexpr std::pair<char, std::size_t> PictureCharacter(std::string_view utf8) {
  if (utf8.front() == ' ') return {' ', 1};
  const std::string_view glyph = utf8.substr(0, 3);
  if (glyph == "\xE2\x96\x80") return {static_cast<char>(223), 3};
  if (glyph == "\xE2\x96\x84") return {static_cast<char>(220), 3};
  Require(glyph == "\xE2\x96\x88", "the banner holds only blanks and block glyphs");
  return {static_cast<char>(219), 3};
}

// One picture row in code page 437, made at compile time, so a stray
// character or a wrong width stops the build.
constexpr BannerLine ToCodePage437(std::string_view utf8) {
  BannerLine line{};
  std::size_t column = 0;
  while (!utf8.empty()) {
    Require(column < line.size(), "a banner row is wider than the banner");
    const auto [code, size] = PictureCharacter(utf8);
    line[column++] = code;
    utf8.remove_prefix(size);
  }
  Require(column == line.size(), "a banner row is narrower than the banner");
  return line;
}

constexpr std::array<BannerLine, kBannerRowCount> kBannerLines = {
    ToCodePage437(kBannerPicture[0]), ToCodePage437(kBannerPicture[1]),
    ToCodePage437(kBannerPicture[2]), ToCodePage437(kBannerPicture[3])};

}  // namespace

std::string_view BannerRow(int row) {
  const BannerLine& line = kBannerLines.at(static_cast<std::size_t>(row - 1));
  return {line.data(), line.size()};
}

}  // namespace kal
